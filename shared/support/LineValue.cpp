#include "LineValue.h"

#include "AppError.h"

bool LineValue::fits(const QString &value)
{
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n'));
}

void LineValue::require(const QString &value, const QString &source, const QString &what)
{
    if (!fits(value))
        throw AppError(AppError::InvalidArgument, source,
                       QStringLiteral("The %1 contains a line break and cannot be stored").arg(what));
}

bool LineValue::fitsAsBody(const QString &body)
{
    // Lines are ended by CR LF only; a line that is exactly the closing tag
    // would end the body and let the lines after it be read as elements.
    const QString closing = QStringLiteral("</Body>");
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = body.indexOf(QStringLiteral("\r\n"), start);
        if (end < 0)
            end = body.size();
        if (QStringView(body).mid(start, end - start) == closing)
            return false;
        start = end + 2;
    }
    return true;
}
