#pragma once

#include "DirectoryWatch.h"
#include "Email.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class ApplicationLog;

// What the queue directory holds, kept between reads: every file's name in
// directory order and, for each file, the e-mail read from it or why it could
// not be read.
//
// While the directory is watched, only the names the watch reports are looked
// at again, so an unchanged queue costs nothing to ask about however long it
// is. Without a watch (or when the watch lost track) every file's identity is
// compared with the one it had when read: size, both times and inode. A file
// that changed less than kSettleSeconds before it was read is read again at
// the next look, since the file system's clock may be too coarse to show a
// second change within the same tick.
class QueueDirectory
{
public:
    // Reads one queue file; raises AppError for a file it cannot take.
    using Reader = std::function<EmailPtr(const QString &path)>;

    static constexpr qint64 kSettleSeconds = 3;
    // Damaged files named in the log per look; the rest are counted.
    static constexpr int kDamagedLoggedPerLook = 20;

    struct Stamp {
        bool exists = false;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 inode = 0;
        quint64 device = 0;
        quint32 mode = 0;
        bool operator==(const Stamp &other) const;
    };

    QueueDirectory(Reader reader, ApplicationLog &log);

    // The directory ends in "/". A different one forgets everything known.
    void setDirectory(const QString &directory);
    // Brings what is known up to date with the directory; raises AppError
    // (PathNotFound) when the directory is missing.
    void refresh();

    int fileCount() const { return static_cast<int>(m_entries.size()); }
    // The readable e-mails in directory order.
    QList<EmailPtr> emails() const { return m_emails; }
    QStringList damagedFiles() const;
    // Reads one file afresh, whatever is known: for the e-mail about to be
    // sent, whose attachments must be looked at as they are now. Raises
    // AppError like the reader.
    EmailPtr readFresh(const QString &name);

    DirectoryWatch &watch() { return m_watch; }
    // Every queue file read so far, for the benchmarks.
    qint64 filesRead() const { return m_filesRead; }

private:
    struct Entry {
        Stamp stamp;
        EmailPtr email;
        QString damage;
        bool settled = false;
    };

    static Stamp stampOf(const QString &path);
    static bool listed(const QString &path, Stamp &stamp);
    void fullScan();
    void lookAgainAt(const QString &name);
    // Nothing when the file went away meanwhile.
    std::optional<Entry> readEntry(const QString &name, const Stamp &stamp);
    EmailPtr readEmail(const QString &path, const Stamp &stamp);
    void setListedEmail(const QString &name, const EmailPtr &email);
    void startLook();
    void endLook();

    Reader m_reader;
    ApplicationLog &m_log;
    DirectoryWatch m_watch;
    QString m_directory;
    bool m_listed = false;
    std::map<QString, Entry> m_entries;
    // The readable e-mails of m_entries in the same order, and their names.
    QList<EmailPtr> m_emails;
    QStringList m_emailNames;
    qint64 m_filesRead = 0;
    int m_damagedThisLook = 0;
};
