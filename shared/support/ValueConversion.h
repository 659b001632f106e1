#pragma once

#include <QString>

// Conversions of the values stored in settings and queue files. A value that
// does not convert raises AppError (type mismatch) naming `source`.
class ValueConversion
{
public:
    // "True"/"False" in any letter case, or a number that is true unless 0.
    static bool toBoolean(const QString &text, const QString &source);
    // A whole number in the signed 32-bit range; a fraction rounds half to even.
    static qint32 toInt32(const QString &text, const QString &source);
    static QString fromBoolean(bool value);
};
