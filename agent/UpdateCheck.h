#pragma once

#include <QDateTime>
#include <QString>

class AppSettings;
class ApplicationLog;

// What the updater asks the service, without a window: is there a client
// newer than ours, and is the account's reseller header picture current?
// Nothing here ever reports an error: a missing network, a time-out, a server
// error or a reply of the wrong form means "no update" and "no change".
class UpdateCheck
{
public:
    // The version the service compares with (major.minor.revision of the
    // agent program, not the product version shown in About).
    static constexpr const char *kOwnVersion = "0.2.0";

    enum class HeaderOutcome {
        Unchanged,  // the reply said nothing usable, or the fetch failed
        Kept,       // the local picture is as new as the service's
        Deleted,    // the account has no reseller picture (any more)
        Downloaded, // a new picture replaced (or became) the local one
    };

    UpdateCheck(const AppSettings &settings, ApplicationLog &log, int timeoutMs);

    // True when the service names a latest version other than ours.
    bool newerVersionAvailable() const;
    HeaderOutcome CheckForHeaderImageUpdates() const;

    // "date#location" → date and location with "\" turned into "/"; false when
    // the reply has no "#", no location or a date that does not read.
    static bool parseHeaderReply(const QString &reply, QDateTime *date, QString *location);
    // Dates as the service may write them: ISO 8601, M/D/YYYY with or without
    // a time (12- or 24-hour), D-M-YYYY, RFC 2822, or the system's own forms.
    static QDateTime parseServiceDate(const QString &text);
    // A reply that can be a version text: digits and dots, e.g. "1.0.0".
    static bool looksLikeVersion(const QString &text);

private:
    bool downloadHeaderImage(const QString &location) const;

    const AppSettings &m_settings;
    ApplicationLog &m_log;
    int m_timeoutMs;
};
