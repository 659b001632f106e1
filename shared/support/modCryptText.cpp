/*
 * Enciphers text with a key and a time stamp, and deciphers it again. The output is hexadecimal:
 * first a key check built from the key alone, then the stamp's length and the stamp itself, each
 * XORed with key bytes, then the text XORed with a keystream. The keystream comes from a pen
 * walking the plane, stepping by key-byte distances at stamp-byte angles. Module state holds the
 * pen, the last result and the last error. Invalid input returns "ERROR" and records the error,
 * while malformed cipher text or a bad stamp throws AppError.
 */
#include "modCryptText.h"

#include "AppError.h"
#include "SystemDateTime.h"

#include <QDateTime>

#include <cfenv>
#include <cmath>
#include <cstdlib>

namespace modCryptText {
namespace {

// The walk was defined with this 15-digit value, not the full double pi;
// changing it would make every stored cipher text undecipherable.
constexpr double kP = 3.14159265358979;
// A coordinate leaving the signed 32-bit range is reset to 0 by keepInRange, so the pen never runs
// off to huge values.
constexpr double kMaxCoordinate = 2147483647.0;
constexpr double kMinCoordinate = -2147483648.0;

// Returned in place of a result on each input failure; lastResult is not updated then.
const QByteArray kError = QByteArrayLiteral("ERROR");

// Shared by every call in the process: walkText moves the pen, and the Last accessors read what
// the latest call left.
struct ModuleState
{
    double penX = 0;
    double penY = 0;
    QByteArray lastResult;
    int lastErrorNumber = 0;
    QByteArray lastErrorText;
};

ModuleState &state()
{
    static ModuleState s;
    return s;
}

QByteArray fail(int number, const char *text)
{
    state().lastErrorNumber = number;
    state().lastErrorText = text;
    return kError;
}

QByteArray succeed(const QByteArray &result)
{
    state().lastResult = result;
    return result;
}

int code(const QByteArray &bytes, int oneBasedIndex)
{
    // Byte at a 1-based position, as a value from 0 to 255; the index must lie within bytes.
    return static_cast<unsigned char>(bytes.at(oneBasedIndex - 1));
}

// 1-based position that wraps back to 1 after `length`.
int wrapped(int position, int length)
{
    // With length 3, positions 1, 2, 3, 4 give 1, 2, 3, 1, and with length 1 every position gives
    // 1.
    return (position - 1) % length + 1;
}

double keepInRange(double value)
{
    return (value > kMaxCoordinate || value < kMinCoordinate) ? 0.0 : value;
}

void place(double y, double x)
{
    state().penY = y;
    state().penX = x;
}

void step(double distance, double angleDegrees)
{
    // Degrees become radians through kP, so an angle byte of 90 steps along +Y.
    const double theta = angleDegrees / 180.0 * kP;
    state().penX = keepInRange(state().penX + distance * std::cos(theta));
    state().penY = keepInRange(state().penY + distance * std::sin(theta));
}

int byteOf(double coordinate)
{
    // Halves go to the even neighbour, as the original rounding did.
    const int previousMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const auto rounded = static_cast<long long>(std::nearbyint(coordinate));
    // The caller's rounding mode is restored, so the switch does not leak out of byteOf.
    std::fesetround(previousMode);
    // Only the low 8 bits of the absolute remainder are kept: -3 gives 3, and 257 gives 1.
    return static_cast<int>(std::llabs(rounded % 256));
}

void appendHexByte(QByteArray &out, int value)
{
    static const char digits[] = "0123456789ABCDEF";
    out.append(digits[(value >> 4) & 0xF]);
    out.append(digits[value & 0xF]);
}

QByteArray keyCheck(const QByteArray &key)
{
    const int k = key.size();
    QByteArray out;
    // Each byte of the first half is XORed with its mirror in the second half. For key "ab", 0x61
    // ^ 0x62 gives "03". The middle byte of an odd-length key is left out.
    for (int i = 1; i <= k / 2; ++i)
        appendHexByte(out, code(key, k - i + 1) ^ code(key, i));
    return out;
}

// XORs `text` with the keystream of the walk steered by key and stamp.
QByteArray walkText(const QByteArray &text, const QByteArray &key, const QByteArray &stamp)
{
    const int k = key.size();
    const int s = stamp.size();
    // The pen starts at x = first stamp byte and y = first key byte. The walk then reads the key
    // and stamp from their second positions, wrapping at each one's end.
    place(code(key, 1), code(stamp, 1));
    int m = wrapped(2, k);
    int n = wrapped(2, s);
    QByteArray out;
    out.reserve(text.size());
    for (int i = 1; i <= text.size(); ++i) {
        int b;
        // Odd text positions take a step and use X, and even positions reuse that point's Y. m and
        // n advance on every byte, so only the bytes met at odd positions steer the pen.
        if (i % 2 == 1) {
            step(code(key, m), code(stamp, n));
            b = byteOf(state().penX);
        } else {
            b = byteOf(state().penY);
        }
        // Because this is XOR, the same walk with the same key and stamp turns the cipher bytes
        // back into the text.
        out.append(static_cast<char>(code(text, i) ^ b));
        m = wrapped(m + 1, k);
        n = wrapped(n + 1, s);
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray hexToBytes(const QByteArray &hex)
{
    // Checked first, so the pair loop never reads past the end.
    if (hex.size() % 2 != 0)
        throw AppError(AppError::TypeMismatch, QStringLiteral("modCryptText.DecryptText"),
                       QStringLiteral("Cipher text has an odd number of digits"));
    QByteArray out;
    out.reserve(hex.size() / 2);
    for (int i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex.at(i));
        const int low = hexDigit(hex.at(i + 1));
        if (high < 0 || low < 0)
            throw AppError(AppError::TypeMismatch, QStringLiteral("modCryptText.DecryptText"),
                           QStringLiteral("Cipher text is not hexadecimal"));
        out.append(static_cast<char>(high << 4 | low));
    }
    return out;
}

[[noreturn]] void damagedStamp()
{
    throw AppError(AppError::SubscriptOutOfRange, QStringLiteral("modCryptText.DecryptText"),
                   QStringLiteral("Cipher text holds no valid time stamp"));
}

} // namespace

QByteArray EncryptTextWithStamp(const QByteArray &text, const QByteArray &key, const QByteArray &stamp)
{
    if (key.isEmpty())
        return fail(65303, "Key Missing");
    // A one-byte key is refused; keyCheck would produce no digits for it.
    if (key.size() == 1)
        return fail(65101, "Invalid Key Length");
    if (text.isEmpty())
        return fail(65103, "Text Has Zero Length");
    // The stamp's length travels in one byte.
    if (stamp.isEmpty() || stamp.size() > 255)
        throw AppError(AppError::SubscriptOutOfRange, QStringLiteral("modCryptText.EncryptText"),
                       QStringLiteral("Time stamp of %1 characters").arg(stamp.size()));

    const int k = key.size();
    const int s = stamp.size();
    QByteArray out = keyCheck(key);
    // The stamp length is hidden by XOR with the first key byte: 0x61 and a 20-character stamp
    // give 0x61 ^ 0x14 = 0x75.
    appendHexByte(out, (code(key, 1) ^ s) & 0xFF);
    // Stamp bytes are XORed with key bytes from the second onward, wrapping; DecryptText walks the
    // same m sequence to undo this.
    int m = 2;
    for (int j = 1; j <= s; ++j) {
        appendHexByte(out, code(stamp, j) ^ code(key, m));
        m = wrapped(m + 1, k);
    }
    for (char c : walkText(text, key, stamp))
        appendHexByte(out, static_cast<unsigned char>(c));
    return succeed(out);
}

QByteArray EncryptText(const QByteArray &text, const QByteArray &key)
{
    // The stamp is the current local time in SystemDateTime's fixed form, so the same text
    // enciphered in different seconds gives different output.
    return EncryptTextWithStamp(text, key, SystemDateTime::toText(QDateTime::currentDateTime()).toLatin1());
}

QByteArray DecryptText(const QByteArray &cipherText, const QByteArray &key)
{
    if (cipherText.isEmpty())
        return fail(65305, "Cipher Text Missing");
    if (cipherText.size() < 10)
        return fail(65103, "Bad Text Length");
    if (key.isEmpty())
        return fail(65303, "Key Missing");
    if (key.size() == 1)
        return fail(65101, "Invalid Key Length");

    // Converting before the key check means cipher text that is not hexadecimal throws rather than
    // returning Invalid Key.
    const QByteArray bytes = hexToBytes(cipherText);
    const QByteArray check = keyCheck(key);
    // The key check is compared as text against the upper-case digits appendHexByte writes, so
    // lower-case cipher text fails here.
    if (!cipherText.startsWith(check))
        return fail(65102, "Invalid Key");

    const int k = key.size();
    // q is a 0-based index into bytes, just past the key check.
    int q = check.size() / 2;
    if (q >= bytes.size())
        damagedStamp();
    const int s = code(key, 1) ^ static_cast<unsigned char>(bytes.at(q++));
    // A length of 0, or one that reaches past the data, marks the stamp as damaged. When q + s
    // equals the size, the text is empty and deciphers to empty.
    if (s == 0 || q + s > bytes.size())
        damagedStamp();
    QByteArray stamp;
    int m = 2;
    for (int j = 1; j <= s; ++j) {
        stamp.append(static_cast<char>(code(key, m) ^ static_cast<unsigned char>(bytes.at(q++))));
        m = wrapped(m + 1, k);
    }
    return succeed(walkText(bytes.mid(q), key, stamp));
}

int LastErrorNumber()
{
    // Set only by fail; a later success does not clear it.
    return state().lastErrorNumber;
}

QByteArray LastErrorText()
{
    return state().lastErrorText;
}

QByteArray LastResult()
{
    return state().lastResult;
}

} // namespace modCryptText
