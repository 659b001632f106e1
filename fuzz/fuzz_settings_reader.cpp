// The settings.cfg reader on any content.
#include "AppError.h"
#include "FuzzEnvironment.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment &environment = FuzzEnvironment::instance();
    static AppSettings settings(environment.log());
    try {
        settings.readSettingsContent(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const AppError &) {
        // The reader remembers its errors; nothing may escape it.
        __builtin_trap();
    }
    return 0;
}
