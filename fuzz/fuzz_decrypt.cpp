// DecryptText on any cipher text; a first byte below 32 takes that many of the
// following bytes as the key instead of the settings' key.
#include "AppError.h"
#include "FuzzEnvironment.h"
#include "modCryptText.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::instance();
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray key = QByteArrayLiteral("lindenKEY407216935");
    if (!input.isEmpty() && uchar(input.at(0)) < 32) {
        const qsizetype length = uchar(input.at(0));
        key = input.mid(1, length);
        input = input.mid(1 + length);
    }
    try {
        modCryptText::DecryptText(input, key);
    } catch (const AppError &) {
    }
    return 0;
}
