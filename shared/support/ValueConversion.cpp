/*
 * Converts stored text to booleans and 32-bit integers. Unparsable or non-finite numbers raise an
 * AppError type mismatch, and out-of-range integers raise overflow. Each error names the caller's
 * source.
 */
#include "ValueConversion.h"

#include "AppError.h"

#include <cmath>
#include <limits>

namespace {

[[noreturn]] void typeMismatch(const QString &source, const QString &text)
{
    throw AppError(AppError::TypeMismatch, source, QStringLiteral("Type mismatch: \"%1\"").arg(text));
}

bool toNumber(const QString &text, double &number)
{
    bool ok = false;
    number = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(number);
}

} // namespace

bool ValueConversion::toBoolean(const QString &text, const QString &source)
{
    const QString trimmed = text.trimmed();
    // The words are tried before numbers, so "TRUE" gives true, while "0" and "0.0" give false.
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    double number = 0;
    if (!toNumber(text, number))
        typeMismatch(source, text);
    return number != 0;
}

qint32 ValueConversion::toInt32(const QString &text, const QString &source)
{
    double number = 0;
    if (!toNumber(text, number))
        typeMismatch(source, text);
    // nearbyint uses the current rounding mode, normally to the nearest even, so "2.5" gives 2 and
    // "3.5" gives 4. The range test runs on the rounded value, so "2147483647.4" still fits.
    const double rounded = std::nearbyint(number);
    if (rounded > std::numeric_limits<qint32>::max() || rounded < std::numeric_limits<qint32>::min())
        throw AppError(AppError::Overflow, source, QStringLiteral("Overflow: \"%1\"").arg(text));
    return static_cast<qint32>(rounded);
}

QString ValueConversion::fromBoolean(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
