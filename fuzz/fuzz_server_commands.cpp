// The reference server's command lines: every reading of a line it makes.
#include "CommandLog.h"
#include "CommandParser.h"
#include "FuzzEnvironment.h"
#include "MessageStore.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::instance();
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // Each line is tried on its own; a trailing CR is dropped, so CR LF and LF endings give the
    // same text.
    for (QByteArray line : input.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Lines the parser does not take as text are skipped before the UTF-8 decode.
        if (!CommandParser::looksLikeText(line))
            continue;
        const QString text = QString::fromUtf8(line);
        const CommandParser::Command command = CommandParser::split(text);
        // Called only to run the masking over the text; its result is discarded.
        CommandLog::masked(text);
        QString emailId, source, user, password;
        qint64 bytes = 0;
        if (CommandParser::emailStart(command.argument, emailId, bytes, source)
            && MessageStore::isAcceptableEmailId(emailId) && (emailId.contains(QLatin1Char('/')) || emailId == QLatin1String("..")))
            __builtin_trap(); // an accepted ID never leads out of its folder
        CommandParser::login(command.argument, user, password);
        // Whatever the argument, the stored name must stay a plain file name: no slash, and
        // neither . nor .., which name folders.
        const QString name = CommandParser::beforeLastSeparator(command.argument);
        const QString stored = MessageStore::storedFileName(name, QStringLiteral("fallback"));
        if (stored.contains(QLatin1Char('/')) || stored == QLatin1String("..") || stored == QLatin1String("."))
            __builtin_trap();
    }
    return 0;
}
