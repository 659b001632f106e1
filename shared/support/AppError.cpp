/*
 * Builds the error's what() text as "number (source): description" and keeps the three parts
 * separately.
 */
#include "AppError.h"

AppError::AppError(int number, QString source, QString description)
    : std::runtime_error(QStringLiteral("%1 (%2): %3").arg(number).arg(source, description).toStdString())
    , m_number(number)
    , m_source(std::move(source))
    , m_description(std::move(description))
{
}
