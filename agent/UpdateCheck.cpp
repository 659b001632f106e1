/*
 * Asks the service two things over HTTP, with a shared time-out: whether it names a client version
 * other than kOwnVersion, and whether the account's header picture must be deleted or replaced. A
 * failed fetch or a reply of the wrong form is logged at debug level and becomes false or
 * Unchanged. The header check reads a "date#location" reply through parseHeaderReply and
 * parseServiceDate, compares the date with the local file's modification time, and only then
 * downloads, checks and writes the picture in one step.
 */
#include "UpdateCheck.h"

#include "AppSettings.h"
#include "ApplicationLog.h"
#include "HttpFetch.h"
#include "ServiceUrls.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

UpdateCheck::UpdateCheck(const AppSettings &settings, ApplicationLog &log, int timeoutMs)
    : m_settings(settings)
    , m_log(log)
    , m_timeoutMs(timeoutMs)
{
}

bool UpdateCheck::looksLikeVersion(const QString &text)
{
    // Matches one to four dot-separated groups of up to nine digits across the whole text: "1.0.0"
    // matches, but "1.0.0.0.0", "v1" and "1." do not.
    static const QRegularExpression version(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,3}$"));
    return version.match(text).hasMatch();
}

bool UpdateCheck::newerVersionAvailable() const
{
    const HttpFetch::Result fetched = HttpFetch(m_timeoutMs).get(m_settings.getUpdateLatestVersionUrl());
    if (!fetched.ok) {
        m_log.AddDebugMessage(QStringLiteral("UpdateCheck: no version check: ") + fetched.error);
        return false;
    }
    // A web server's page ends in a line break more often than not.
    const QString latest = QString::fromUtf8(fetched.body).trimmed();
    if (latest.isEmpty())
        return false;
    if (!looksLikeVersion(latest)) {
        m_log.AddDebugMessage(QStringLiteral("UpdateCheck: the version reply is not a version, ignored"));
        return false;
    }
    // Any version text other than ours counts as available; the two are compared as text, not by
    // number.
    if (latest == QLatin1String(kOwnVersion))
        return false;
    m_log.AddMessage(QStringLiteral("UpdateCheck: version %1 is available, this is %2")
                         .arg(latest, QLatin1String(kOwnVersion)));
    return true;
}

QDateTime UpdateCheck::parseServiceDate(const QString &raw)
{
    // Whitespace runs are collapsed first. The forms are then tried in a fixed order and the first
    // valid reading wins: ISO, then the C-locale date-time forms, then the date-only forms at the
    // start of the day, then the system locale, then RFC 2822.
    const QString text = raw.simplified();
    if (text.isEmpty())
        return {};
    QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
    if (iso.isValid())
        return iso;

    const QLocale c = QLocale::c();
    static const char *const kDateTimeForms[] = {
        "yyyy-MM-dd H:mm:ss", "yyyy-MM-dd H:mm",  "M/d/yyyy h:mm:ss AP", "M/d/yyyy h:mm AP",
        "M/d/yyyy H:mm:ss",   "M/d/yyyy H:mm",    "d-M-yyyy H:mm:ss",    "d-M-yyyy H:mm",
    };
    // Slash forms read the month first, and dash forms read the day first unless the year leads,
    // so a text such as 3/4 followed by a year means month 3, day 4.
    for (const char *form : kDateTimeForms) {
        const QDateTime value = c.toDateTime(text, QLatin1String(form));
        if (value.isValid())
            return value;
    }
    static const char *const kDateForms[] = {"yyyy-MM-dd", "M/d/yyyy", "d-M-yyyy", "d.M.yyyy"};
    for (const char *form : kDateForms) {
        const QDate value = c.toDate(text, QLatin1String(form));
        if (value.isValid())
            return value.startOfDay();
    }
    const QLocale system = QLocale::system();
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime value = system.toDateTime(text, type);
        if (value.isValid())
            return value;
        const QDate date = system.toDate(text, type);
        if (date.isValid())
            return date.startOfDay();
    }
    return QDateTime::fromString(text, Qt::RFC2822Date);
}

bool UpdateCheck::parseHeaderReply(const QString &reply, QDateTime *date, QString *location)
{
    // Splits at the first "#": the text before it is the date, and the rest, trimmed, is the
    // location, with "img\top.png" becoming "img/top.png". The outputs are written only when both
    // parts are usable.
    const int hash = reply.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return false;
    const QDateTime when = parseServiceDate(reply.left(hash));
    QString where = reply.mid(hash + 1).trimmed();
    where.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!when.isValid() || where.isEmpty())
        return false;
    *date = when;
    *location = where;
    return true;
}

UpdateCheck::HeaderOutcome UpdateCheck::CheckForHeaderImageUpdates() const
{
    const HttpFetch::Result fetched = HttpFetch(m_timeoutMs).get(ServiceUrls(m_settings).headerImageCheckUrl());
    if (!fetched.ok) {
        m_log.AddDebugMessage(QStringLiteral("UpdateCheck: no header check: ") + fetched.error);
        return HeaderOutcome::Unchanged;
    }
    const QString reply = QString::fromUtf8(fetched.body).trimmed();
    const QString path = m_settings.getResellerHeaderLocation();
    const QFileInfo local(path);

    // An empty reply means the account has no picture, so an existing local picture is removed and
    // Deleted is returned.
    if (reply.isEmpty()) {
        if (!local.exists())
            return HeaderOutcome::Unchanged;
        QFile::remove(path);
        return HeaderOutcome::Deleted;
    }

    QDateTime published;
    QString location;
    if (!parseHeaderReply(reply, &published, &location)) {
        m_log.AddDebugMessage(QStringLiteral("UpdateCheck: header reply not understood: ") + reply.left(200));
        return HeaderOutcome::Unchanged;
    }
    // A local file modified at or after the published time is current; when no local file exists,
    // the picture is always downloaded.
    if (local.exists() && local.lastModified() >= published)
        return HeaderOutcome::Kept;
    return downloadHeaderImage(location) ? HeaderOutcome::Downloaded : HeaderOutcome::Unchanged;
}

bool UpdateCheck::downloadHeaderImage(const QString &location) const
{
    // A location without a host is a path on the online system.
    const QString address =
        QUrl(m_settings.getOnlineSystemRoot()).resolved(QUrl(location, QUrl::TolerantMode)).toString(QUrl::FullyEncoded);
    const HttpFetch::Result fetched = HttpFetch(m_timeoutMs).get(address);
    if (!fetched.ok) {
        m_log.AddDebugMessage(QStringLiteral("UpdateCheck: header picture not fetched: ") + fetched.error);
        return false;
    }
    // Only a picture may replace the one the windows show; an error page
    // served with status 200 must not.
    QBuffer buffer;
    buffer.setData(fetched.body);
    QImageReader reader(&buffer);
    // Decodes the body only to check that it is a picture; the bytes written are the fetched ones,
    // unchanged.
    if (reader.read().isNull()) {
        m_log.AddDebugMessage(QStringLiteral("UpdateCheck: the header picture is not a picture, kept the old one"));
        return false;
    }
    // Written beside the old file and renamed over it: a window never loads
    // half a picture, and a failure leaves the old one in place.
    QSaveFile file(m_settings.getResellerHeaderLocation());
    // Any failure, whether on open, on a short write or on commit, discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(fetched.body) != fetched.body.size() || !file.commit()) {
        m_log.AddDebugMessage(QStringLiteral("UpdateCheck: header picture not written: ") + file.errorString());
        return false;
    }
    return true;
}
