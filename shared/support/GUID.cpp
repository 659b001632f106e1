/*
 * Wraps QUuid to produce a random braced GUID in upper case.
 */
#include "GUID.h"

#include <QUuid>

QString GUID::CreateGuidString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}
