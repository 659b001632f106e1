#pragma once

#include <QByteArray>

// The client's own reversible cipher for the credentials in settings.cfg. Texts
// are byte strings: every character is taken by its byte value. Each enciphering
// mixes in a time stamp, so one text gives a new cipher text every time.
//
// Failures that a caller may meet in normal use return the text "ERROR" and
// set the last error; a cipher text that passes the checks but is damaged
// further (not hexadecimal, a stamp length that does not fit) raises AppError.
namespace modCryptText {

QByteArray EncryptText(const QByteArray &text, const QByteArray &key);
QByteArray DecryptText(const QByteArray &cipherText, const QByteArray &key);

// Enciphering with a given stamp instead of the current date and time; this is
// what EncryptText runs, and what known-answer tests pin.
QByteArray EncryptTextWithStamp(const QByteArray &text, const QByteArray &key, const QByteArray &stamp);

int LastErrorNumber();
QByteArray LastErrorText();
QByteArray LastResult();

} // namespace modCryptText
