/*
 * Formats a moment with the C locale, so the digits and the AM/PM marker never vary.
 */
#include "SystemDateTime.h"

#include <QLocale>

QString SystemDateTime::toText(const QDateTime &moment)
{
    return QLocale::c().toString(moment, QStringLiteral("M/d/yyyy h:mm:ss AP"));
}
