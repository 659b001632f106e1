#pragma once

#include <QString>

// The settings and queue files hold one value per line, so a value with a
// CR or LF in it cannot be stored: its second line would be read as a line
// of the file's own (a tag, a path to upload). Such values are refused where
// they enter and again where they are written.
class LineValue
{
public:
    static bool fits(const QString &value);
    // Raises AppError (invalid argument) naming `source` and `what` unless the value fits.
    static void require(const QString &value, const QString &source, const QString &what);
    // For a body: its lines may break, but no line may be the body's own closing tag.
    static bool fitsAsBody(const QString &body);
};
