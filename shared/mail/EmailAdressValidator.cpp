/*
 * Checks one e-mail address byte by byte after lowercasing it and encoding it as UTF-8. A quick
 * pass first refuses addresses by length and by where the "@" and the last dot stand. A loop then
 * judges each byte, tracking whether the "@" was passed, whether special characters appeared, and
 * whether a bracketed literal ended the address. What strictness allows decides whether an address
 * with special characters is refused, accepted, or put to the user as a yes/no question through
 * MessageBoxService.
 */
#include "EmailAdressValidator.h"

#include "MessageBoxService.h"

#include <QByteArray>
#include <QList>

namespace {

bool isSpecial(char c)
{
    return QByteArray("&'*/=?^{}~").contains(c);
}

bool isAlwaysInvalid(char c)
{
    return QByteArray("(),:;<>\\]`|").contains(c);
}

// "[" directly after "@" must open a literal of four numbers 0-255 that ends the address.
bool isValidAddressLiteral(const QByteArray &s, int at, char previous)
{
    const int n = s.size();
    if (previous != '@' || s.at(n - 1) != ']')
        return false;
    const int length = n - at;
    if (length < 9 || length > 17)
        return false;
    const QList<QByteArray> parts = s.mid(at + 1, n - at - 2).split('.');
    if (parts.size() != 4)
        return false;
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            return false;
        for (char digit : part) {
            if (digit < '0' || digit > '9')
                return false;
        }
        bool ok = false;
        // Only digits got this far, so a failed conversion can only come from a number too large
        // for an int.
        if (part.toInt(&ok) > 255 || !ok)
            return false;
    }
    return true;
}

} // namespace

QString EmailAdressValidator::SpecialCharactersQuestion(const QString &lowerCaseAddress)
{
    return lowerCaseAddress + QStringLiteral(" is using one or more of the [\"&'*/=?^{}~] characters!\r\n"
                                             "\r\n"
                                             "Strictly speaking they are legal and allowed under the RFC2821 and RFC2822 rules,\r\n"
                                             "but you will encounter conflicts with services using them for other purposes)\r\n"
                                             "\r\n"
                                             "Do you really want to call this email address valid?");
}

bool EmailAdressValidator::ValidateEmailAddress(const QString &address, qint16 strictness,
                                                MessageBoxService &messageBoxes)
{
    const QString lower = address.toLower();
    // Each character is judged by its byte: anything outside ASCII is above 126.
    const QByteArray s = lower.toUtf8();
    const int n = s.size();
    if (n > kMaxAddressLength)
        return false;
    // A missing "@" gives -1 + 1 = 0, which the `at < 2` test below refuses, as it does an "@" in
    // first place.
    const int at = s.indexOf('@') + 1;       // 1-based, 0 when missing
    const int lastDot = s.lastIndexOf('.') + 1;
    if (at < 2 || n < 5 || lastDot < at + 2)
        return false;

    bool seenAt = false;
    bool usesSpecial = false;
    bool literal = false;
    for (int i = 1; i <= n; ++i) {
        const char c = s.at(i - 1);
        const auto code = static_cast<unsigned char>(c);
        const char previous = i > 1 ? s.at(i - 2) : '\0';
        // Below 38 are control bytes, the space and "!\"#$%"; every byte of a non-ASCII character
        // encoded as UTF-8 is above 127.
        if (code < 38 || code > 126 || isAlwaysInvalid(c))
            return false;
        if (isSpecial(c)) {
            // Special characters never pass after the "@".
            if (strictness <= 0 || seenAt)
                return false;
            usesSpecial = true;
        } else if (c == '-') {
            // Hyphens may stand anywhere except in the label after the last dot.
            if (i > lastDot)
                return false;
        } else if (c == '.') {
            // Refuses a dot that is doubled, first or last, or that touches the "@" on either
            // side.
            if (previous == '.' || i == 1 || i == n || i == at - 1 || i == at + 1)
                return false;
        } else if (c == '@') {
            if (seenAt)
                return false;
            seenAt = true;
        } else if (c == '_') {
            if (seenAt)
                return false;
        } else if (c == '[') {
            if (!isValidAddressLiteral(s, at, previous))
                return false;
            literal = true;
            // The literal has been checked up to the closing "]", so no byte is left to judge;
            // `literal` also skips the check of the last label's length.
            break;
        }
        // Letters, digits and "+" are accepted as they are.
    }

    if (!literal) {
        const int lastLabel = n - lastDot;
        if (lastLabel < 2 || lastLabel > 4)
            return false;
    }

    // Strictness 0 or less never gets here with special characters, since the loop has already
    // refused them.
    if (!usesSpecial || strictness == 1)
        return true;
    return messageBoxes.show(SpecialCharactersQuestion(lower), MessageBoxService::Buttons::YesNo,
                             MessageBoxService::Icon::Question)
           == MessageBoxService::Answer::Yes;
}
