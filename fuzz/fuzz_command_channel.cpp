// The agent's command channel message: decoded within its bounds, and what
// decodes whole is encoded back to the same bytes.
#include "CommandChannel.h"
#include "FuzzEnvironment.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::instance();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CommandChannel::Message message;
    if (CommandChannel::decode(bytes, message) == CommandChannel::Decoded::Complete
        && CommandChannel::encode(message) != bytes)
        __builtin_trap();
    return 0;
}
