/*
 * Pins the modCryptText functions. The tests check fixed-stamp encryption against known cipher
 * texts, round trips for every byte value and for odd stamps, and the error number and text for
 * each bad input. They also cover lower-case hex after the key check, exceptions for damaged
 * cipher text, and that a stamp changes the output but not its prefix. A failure returns the
 * string ERROR, sets LastErrorNumber and LastErrorText, and keeps the previous LastResult.
 */
#include "AppError.h"
#include "modCryptText.h"

#include <gtest/gtest.h>

using namespace modCryptText;

namespace {

// An 18-byte key; a one-byte key is refused with Invalid Key Length.
const QByteArray kKey = QByteArrayLiteral("lindenKEY407216935");
const QByteArray kStamp = QByteArrayLiteral("12/8/2026 5:31:38 AM");
// Key check of kKey, K[1] XOR 20, and the stamp XORed with the key.
const QByteArray kHeader = QByteArrayLiteral("595A5752545C7C756D78585C4B5D4179756B02100208020703000D4C2823");

} // namespace

// Expected values come from an independent implementation of the walk.
TEST(Cipher, KnownAnswers)
{
    struct Case {
        QByteArray text;
        QByteArray key;
        QByteArray stamp;
        QByteArray cipher;
    };
    // EncryptTextWithStamp takes the stamp as given, so each output is fixed and can be compared
    // byte for byte.
    const Case cases[] = {
        {"a", kKey, kStamp, kHeader + "15"},   // one step, X only
        {"ab", kKey, kStamp, kHeader + "15DE"}, // X, then Y without a second step
        {"ann@example.com", kKey, kStamp, kHeader + "15D2C24F961C7EF53CD80CCDEA67C0"},
        {"s3cr\xe9t pass", kKey, kStamp, kHeader + "078FCF7D1A103FE82DC71A"},
        {"hello", "ab", "1/1/2027 12:00:00 AM", "0375534E534E505150564250505B525158515241232C1CCCDB9C97"},
    };
    for (const Case &c : cases) {
        // Each case must also decrypt back, with the stamp read from the cipher text itself.
        EXPECT_EQ(EncryptTextWithStamp(c.text, c.key, c.stamp), c.cipher) << c.text.constData();
        EXPECT_EQ(DecryptText(c.cipher, c.key), c.text);
    }
}

TEST(Cipher, AllByteValuesRoundTrip)
{
    QByteArray every;
    // Each byte value alone and all 256 together must survive, zero and bytes above 127 included.
    for (int b = 0; b < 256; ++b) {
        const QByteArray single(1, static_cast<char>(b));
        EXPECT_EQ(DecryptText(EncryptText(single, kKey), kKey), single) << b;
        every.append(static_cast<char>(b));
    }
    EXPECT_EQ(DecryptText(EncryptText(every, kKey), kKey), every);
    // Stamps of any length and form decipher, as files written elsewhere have other date formats.
    for (const QByteArray &stamp : {QByteArray("x"), QByteArray("2026-12-08T05:31:38"), QByteArray(255, '7')})
        EXPECT_EQ(DecryptText(EncryptTextWithStamp(every, "odd-key", stamp), "odd-key"), every);
}

TEST(Cipher, FailuresReturnErrorWithNumberAndText)
{
    struct Case {
        bool encipher;
        QByteArray text;
        QByteArray key;
        int number;
        const char *message;
    };
    // A valid cipher text to damage; its first 18 hex digits are the key check, which lowerCheck
    // lower-cases to show that this part is compared case-sensitively.
    const QByteArray good = EncryptTextWithStamp("x", kKey, kStamp);
    QByteArray lowerCheck = good;
    lowerCheck.replace(0, 18, good.left(18).toLower());
    const Case cases[] = {
        {true, "text", "", 65303, "Key Missing"},
        {true, "", "", 65303, "Key Missing"},
        {true, "text", "k", 65101, "Invalid Key Length"},
        {true, "", kKey, 65103, "Text Has Zero Length"},
        {false, "", kKey, 65305, "Cipher Text Missing"},
        {false, "ERROR", kKey, 65103, "Bad Text Length"},
        {false, good, "", 65303, "Key Missing"},
        {false, good, "k", 65101, "Invalid Key Length"},
        {false, good, "anotherKEY40721693", 65102, "Invalid Key"},
        {false, lowerCheck, kKey, 65102, "Invalid Key"},
    };
    for (const Case &c : cases) {
        // Recorded before each call to show that a failure leaves LastResult as it was.
        const QByteArray before = LastResult();
        const QByteArray result = c.encipher ? EncryptText(c.text, c.key) : DecryptText(c.text, c.key);
        EXPECT_EQ(result, "ERROR") << c.message;
        EXPECT_EQ(LastErrorNumber(), c.number) << c.message;
        EXPECT_EQ(LastErrorText(), c.message);
        EXPECT_EQ(LastResult(), before) << "a failure keeps the last result";
    }
}

TEST(Cipher, LowerCaseDigitsAfterKeyCheckAreAccepted)
{
    const QByteArray cipher = EncryptTextWithStamp("ann@example.com", kKey, kStamp);
    // Only the digits after the 18-digit key check are lower-cased; that part is read in either
    // case.
    const QByteArray mixed = cipher.left(18) + cipher.mid(18).toLower();
    EXPECT_EQ(DecryptText(mixed, kKey), "ann@example.com");
}

TEST(Cipher, DamagedCipherTextRaisesInsteadOfReturning)
{
    const QByteArray good = EncryptTextWithStamp("secret", kKey, kStamp);
    QByteArray notHex = good;
    // Index 30 lies in the stamp's hex, after the key check and the length byte.
    notHex[30] = 'G';
    // The stamp-length byte is K[1] XOR s: "6C" gives 0, "FF" a stamp far longer than the text.
    const QByteArray zeroStamp = good.left(18) + "6C" + good.mid(20);
    const QByteArray longStamp = good.left(18) + "FF" + good.mid(20);
    // Each kind of damage throws AppError instead of returning ERROR: a non-hex digit, an odd
    // digit count, a stamp length of zero or past the end, and text that stops right after the
    // length byte.
    for (const QByteArray &damaged : {notHex, good + "A", zeroStamp, longStamp, good.left(20)})
        EXPECT_THROW(DecryptText(damaged, kKey), AppError) << damaged.constData();
}

TEST(Cipher, SameLengthStampsShareThePrefix)
{
    const QByteArray a = EncryptTextWithStamp("secret", kKey, "12/8/2026 5:31:38 AM");
    const QByteArray b = EncryptTextWithStamp("secret", kKey, "12/8/2026 5:31:39 AM");
    EXPECT_NE(a, b);
    // 2*9+2 hex digits cover the 9-byte key check and the stamp-length byte, which depend only on
    // the key and the stamp's length; the total counts 9 check bytes, 1 length byte, the
    // 20-character stamp and 6 text bytes, two hex digits each.
    EXPECT_EQ(a.left(2 * 9 + 2), b.left(2 * 9 + 2));
    EXPECT_EQ(a.size(), 2 * (9 + 1 + 20 + 6));
}
