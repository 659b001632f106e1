#pragma once

#include <QString>

class MessageBoxService;

// The client's own syntax check of one recipient address. Stricter than the
// mail standards in places ("!", "#", "$", "%" and quoted local parts are
// refused) and looser in others. Characters that the standards allow in the
// local part but that other services treat specially are accepted outright
// with strictness 1, after the user confirms them with strictness 2 or more,
// and never with strictness 0 or less.
namespace EmailAdressValidator {

constexpr int kMaxAddressLength = 254;

bool ValidateEmailAddress(const QString &address, qint16 strictness, MessageBoxService &messageBoxes);

// The question asked for an address that uses the special characters.
QString SpecialCharactersQuestion(const QString &lowerCaseAddress);

} // namespace EmailAdressValidator
