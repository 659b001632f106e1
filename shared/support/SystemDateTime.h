#pragma once

#include <QDateTime>
#include <QString>

// The one date-and-time text the client writes into its own files (log lines,
// the cipher's stamp): "12/8/2026 5:31:38 AM", whatever the user's locale, so
// that files read the same on every machine.
class SystemDateTime
{
public:
    static QString toText(const QDateTime &moment);
};
