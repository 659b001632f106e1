/*
 * Parses what a client sends with stateless static functions. They check that a line is text,
 * split it into a four-letter command and an argument, take apart the ", "-separated arguments,
 * and read an HTTP request line.
 */
#include "CommandParser.h"

#include <QList>
#include <QStringList>

namespace {

const QString kSeparator = QStringLiteral(", ");

} // namespace

bool CommandParser::looksLikeText(const QByteArray &line)
{
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
            return false;
    }
    // Round-trips through QString: invalid UTF-8 turns into replacement characters, so the bytes
    // no longer match and the line is rejected.
    return QString::fromUtf8(line).toUtf8() == line;
}

CommandParser::Command CommandParser::split(const QString &line)
{
    // "QUIT" and "NEWM a, 1, b" are well formed; "NEWMa" gives an empty command, but the argument
    // is still taken from index 5 onward.
    const bool wellFormed = line.size() == 4 || (line.size() > 4 && line.at(4) == QLatin1Char(' '));
    return {wellFormed ? line.left(4) : QString(), line.mid(5)};
}

bool CommandParser::emailStart(const QString &argument, QString &emailId, qint64 &size, QString &source)
{
    const QStringList fields = argument.split(kSeparator);
    bool sizeOk = false;
    // If the size field is missing it reads as empty and fails to parse; a source containing ", "
    // produces more than three fields and is rejected.
    size = fields.value(1).toLongLong(&sizeOk);
    if (fields.size() != 3 || !sizeOk || size < 0)
        return false;
    emailId = fields[0];
    source = fields[2];
    return true;
}

void CommandParser::login(const QString &argument, QString &user, QString &password)
{
    // Splits at the first separator, so "u@x, p, q" gives user "u@x" and password "p, q".
    const int separator = argument.indexOf(kSeparator);
    user = separator < 0 ? argument : argument.left(separator);
    password = separator < 0 ? QString() : argument.mid(separator + kSeparator.size());
}

QString CommandParser::beforeLastSeparator(const QString &argument)
{
    // Splits at the last separator, so "a, b, 0" gives "a, b"; with no separator the whole
    // argument is returned.
    const int separator = argument.lastIndexOf(kSeparator);
    return separator < 0 ? argument : argument.left(separator);
}

int CommandParser::requestLine(const QByteArray &request, QByteArray &method, QByteArray &target)
{
    // Only the first line counts; a double space produces an empty word, so the line no longer has
    // three words and gets 400.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/1."))
        return 400;
    method = words[0];
    target = words[1];
    // Method and target are already filled in when 405 is returned.
    if (method != "GET" && method != "HEAD")
        return 405;
    return 0;
}
