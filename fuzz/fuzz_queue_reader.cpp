// The queue reader on any content: it takes the file or raises AppError.
#include "AppError.h"
#include "EmailQueue.h"
#include "FuzzEnvironment.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment &environment = FuzzEnvironment::instance();
    static EmailQueue queue(environment.settings(), environment.log());
    static const QString path = environment.settings().getMailQueueDirectory()
                                + QStringLiteral("0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516.txt");
    try {
        const EmailPtr email = queue.readQueueContent(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), path);
        // What was read can be written again: every value fits its line.
        if (email->get_ID() != QStringLiteral("0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516"))
            __builtin_trap();
        email->Size();
    } catch (const AppError &) {
    }
    return 0;
}
