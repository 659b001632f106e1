/*
 * Keeps uploads on disk so they survive dropped connections and restarts. load() rebuilds three
 * in-memory tables from the JSON files under the root: open e-mails (m_open), finished ones
 * (m_finished) and per-account usage (m_usage). startEmail() creates or reuses an open e-mail,
 * addAttachment() creates its empty .part file, and saveState() rewrites state.json after each
 * change. finish() assembles the complete parts and a manifest in staging, renames that directory
 * into done, then drops the open copy and updates usage. load() must run before the other calls,
 * since it creates the directories they write into.
 */
#include "MessageStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

namespace {

// File names inside each per-e-mail directory; finish() also reserves the manifest name so that no
// attachment can be stored under it.
const QString kStateFile = QStringLiteral("state.json");
const QString kManifestFile = QStringLiteral("manifest.json");

// A random UUID without braces, used both as an e-mail's server GUID and as an attachment id,
// which in turn names the .part file.
QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Returns an empty object when the file cannot be opened, is not valid JSON or holds no object at
// the top; callers treat empty as absent.
QJsonObject readJsonObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// "name (2).ext", "name (3).ext", ... until the name is not taken yet.
QString unusedName(const QString &name, QSet<QString> &used)
{
    QString candidate = name;
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // completeBaseName keeps everything before the last dot, so "a.tar.gz" becomes "a.tar (2).gz"
    // and "readme" becomes "readme (2)"; the name chosen is added to used so that later calls skip
    // it too.
    for (int n = 2; used.contains(candidate); ++n)
        candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    used.insert(candidate);
    return candidate;
}

} // namespace

// The root is made absolute because openDir() and doneDir() build paths by string concatenation
// and must not depend on the working directory.
MessageStore::MessageStore(const QString &root, bool hashing)
    : m_root(QDir(root).absolutePath())
    , m_hashing(hashing)
{
}

// Returns false only when a directory cannot be created, writing the reason through error, which
// must not be null; unreadable e-mails are skipped rather than failing the load.
bool MessageStore::load(QString *error)
{
    QDir root(m_root);
    // A finish that was interrupted left its pieces in staging; the e-mail is
    // still open (or already done), so the pieces are of no further use.
    QDir(root.filePath(QStringLiteral("staging"))).removeRecursively();
    for (const char *dir : {"open", "done", "staging"}) {
        if (!root.mkpath(QString::fromLatin1(dir))) {
            *error = QStringLiteral("cannot create %1 in %2").arg(QString::fromLatin1(dir), m_root);
            return false;
        }
    }

    const QDir done(root.filePath(QStringLiteral("done")));
    // Usage is rebuilt from the sizes recorded in each manifest, not from the files; a directory
    // whose manifest is missing or empty is neither counted nor given an owner.
    for (const QString &emailId : done.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QJsonObject manifest = readJsonObject(done.filePath(emailId + QLatin1Char('/') + kManifestFile));
        if (manifest.isEmpty())
            continue;
        Finished finished{manifest.value(QLatin1String("account")).toString(),
                          manifest.value(QLatin1String("serverGuid")).toString(), 0};
        for (const QJsonValue &file : manifest.value(QLatin1String("files")).toArray())
            finished.bytes += file.toObject().value(QLatin1String("size")).toInteger();
        Usage &usage = m_usage[finished.account];
        usage.bytes += finished.bytes;
        ++usage.emails;
        m_finished.insert(emailId, finished);
    }

    // Open e-mails are read after the finished ones because loadOpenEmail() compares each open
    // copy against m_finished.
    const QDir open(root.filePath(QStringLiteral("open")));
    for (const QString &emailId : open.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        loadOpenEmail(emailId);
    return true;
}

// Rebuilds one open e-mail from its state.json, or deletes the directory when nothing in it can be
// resumed.
void MessageStore::loadOpenEmail(const QString &emailId)
{
    const QJsonObject state = readJsonObject(openDir(emailId) + QLatin1Char('/') + kStateFile);
    if (state.isEmpty()) {
        // Created but never described: nothing in it can be resumed.
        QDir(openDir(emailId)).removeRecursively();
        return;
    }
    auto email = std::make_shared<Email>();
    email->emailId = emailId;
    email->serverGuid = state.value(QLatin1String("serverGuid")).toString();
    email->account = state.value(QLatin1String("account")).toString();
    email->source = state.value(QLatin1String("source")).toString();
    email->size = state.value(QLatin1String("size")).toInteger();

    const auto finished = m_finished.constFind(emailId);
    // When the GUIDs differ, the open copy is a later upload under the same id and is kept.
    if (finished != m_finished.constEnd() && finished->serverGuid == email->serverGuid) {
        // The server stopped between publishing the finished e-mail and
        // removing its open copy.
        QDir(openDir(emailId)).removeRecursively();
        return;
    }

    for (const QJsonValue &value : state.value(QLatin1String("attachments")).toArray()) {
        const QJsonObject object = value.toObject();
        auto attachment = std::make_shared<Attachment>();
        attachment->id = object.value(QLatin1String("id")).toString();
        attachment->name = object.value(QLatin1String("name")).toString();
        attachment->size = object.value(QLatin1String("size")).toInteger();
        attachment->sha256 = object.value(QLatin1String("sha256")).toString().toLatin1();
        // A stored complete flag counts only while the part file has exactly the recorded size;
        // the running hash is not restored here, so hash stays null and hashedBytes 0.
        attachment->complete = object.value(QLatin1String("complete")).toBool()
                               && QFileInfo(partPath(*email, *attachment)).size() == attachment->size;
        email->attachments.push_back(std::move(attachment));
    }
    m_open[emailId] = std::move(email);
}

// Letters, digits, braces, underscore, dot and hyphen, 1 to 100 characters, with no slash, so the
// id cannot leave open/ or done/; "." and ".." pass the pattern and are refused separately.
bool MessageStore::isAcceptableEmailId(const QString &emailId)
{
    static const QRegularExpression kPattern(QStringLiteral("^[A-Za-z0-9{}_.-]{1,100}$"));
    return kPattern.match(emailId).hasMatch() && emailId != QLatin1String(".") && emailId != QLatin1String("..");
}

MessageStore::EmailPtr MessageStore::startEmail(const QString &emailId, const QString &account, qint64 size,
                                                const QString &source, bool resume, QString *error)
{
    EmailPtr email;
    // ownerOf() checks open e-mails first, then finished ones, so an id stays tied to the first
    // account that used it.
    const QString owner = ownerOf(emailId);
    if (!owner.isEmpty() && owner != account) {
        // IDs are not secret (they are in the download links): an ID is the
        // first account's for good.
        *error = QStringLiteral("e-mail %1 belongs to another account").arg(emailId);
        return nullptr;
    }
    const auto it = m_open.find(emailId);
    // An open copy of the same account is reused with its GUID; without resume its parts are
    // deleted and its list emptied, so only attachments announced after this call remain.
    if (it != m_open.end() && it->second->account == account) {
        email = it->second;
        if (!resume) {
            // A client that says NEWM never got our 310, so it holds none of
            // the attachment ids of the earlier attempt.
            for (const AttachmentPtr &attachment : email->attachments)
                QFile::remove(partPath(*email, *attachment));
            email->attachments.clear();
        }
    } else {
        // An open copy held under a different account value is discarded together with its
        // directory before a fresh e-mail takes the id.
        if (it != m_open.end()) {
            QDir(openDir(emailId)).removeRecursively();
            m_open.erase(it);
        }
        email = std::make_shared<Email>();
        email->emailId = emailId;
        // A new GUID is issued only here; resumed or restarted e-mails keep theirs, which lets
        // load() tell a published copy from a later upload.
        email->serverGuid = newGuid();
        email->account = account;
        if (!QDir().mkpath(openDir(emailId))) {
            *error = QStringLiteral("cannot create %1").arg(openDir(emailId));
            return nullptr;
        }
        m_open[emailId] = email;
    }
    // Size and source are overwritten on every call and persisted at once; when saving fails, null
    // is returned but the e-mail stays in m_open.
    email->size = size;
    email->source = source;
    if (!saveState(*email, error))
        return nullptr;
    return email;
}

// The part file is created, or truncated, before the attachment enters the list, so a failure to
// create it leaves both the list and state.json unchanged.
MessageStore::AttachmentPtr MessageStore::addAttachment(Email &email, const QString &name, QString *error)
{
    auto attachment = std::make_shared<Attachment>();
    attachment->id = newGuid();
    attachment->name = name;
    QFile part(partPath(email, *attachment));
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot create %1: %2").arg(part.fileName(), part.errorString());
        return nullptr;
    }
    email.attachments.push_back(attachment);
    if (!saveState(email, error))
        return nullptr;
    return attachment;
}

// Linear search in announcement order; null when no attachment has that id.
MessageStore::AttachmentPtr MessageStore::findAttachment(const Email &email, const QString &attachmentId) const
{
    for (const AttachmentPtr &attachment : email.attachments) {
        if (attachment->id == attachmentId)
            return attachment;
    }
    return nullptr;
}

// Searches every open e-mail, whatever its account; the finished copy is read from disk only when
// emailId is given and known.
QString MessageStore::knownAttachmentName(const QString &attachmentId, const QString &emailId) const
{
    for (const auto &entry : m_open) {
        if (const AttachmentPtr attachment = findAttachment(*entry.second, attachmentId))
            return attachment->name;
    }
    if (emailId.isEmpty() || !m_finished.contains(emailId))
        return {};
    const QJsonObject manifest = readJsonObject(doneDir(emailId) + QLatin1Char('/') + kManifestFile);
    for (const QJsonValue &file : manifest.value(QLatin1String("files")).toArray()) {
        const QJsonObject object = file.toObject();
        if (object.value(QLatin1String("attachmentId")).toString() == attachmentId)
            return object.value(QLatin1String("name")).toString();
    }
    return {};
}

// For example root/open/<emailId>/<attachmentId>.part; the same path is used by load(), finish()
// and bytesHeld().
QString MessageStore::partPath(const Email &email, const Attachment &attachment) const
{
    return openDir(email.emailId) + QLatin1Char('/') + attachment.id + QStringLiteral(".part");
}

// Rewrites the whole state file each time; the running hash and hashedBytes are not saved, and
// sha256 is stored as a Latin-1 hex string.
bool MessageStore::saveState(const Email &email, QString *error)
{
    QJsonArray attachments;
    for (const AttachmentPtr &attachment : email.attachments) {
        attachments.append(QJsonObject{{QLatin1String("id"), attachment->id},
                                       {QLatin1String("name"), attachment->name},
                                       {QLatin1String("complete"), attachment->complete},
                                       {QLatin1String("size"), attachment->size},
                                       {QLatin1String("sha256"), QString::fromLatin1(attachment->sha256)}});
    }
    const QJsonObject state{{QLatin1String("emailId"), email.emailId},
                            {QLatin1String("serverGuid"), email.serverGuid},
                            {QLatin1String("account"), email.account},
                            {QLatin1String("source"), email.source},
                            {QLatin1String("size"), email.size},
                            {QLatin1String("attachments"), attachments}};
    return writeJson(openDir(email.emailId) + QLatin1Char('/') + kStateFile, QJsonDocument(state).toJson(), error);
}

bool MessageStore::finish(const Email &email, const Details &details, QString *error)
{
    // One staging directory per e-mail; a leftover from an earlier attempt is removed first so
    // that no stale file reaches the published copy.
    const QString staging = m_root + QStringLiteral("/staging/") + email.emailId;
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging)) {
        *error = QStringLiteral("cannot create %1").arg(staging);
        return false;
    }

    // Seeded with the manifest name so that an attachment called manifest.json gets "manifest
    // (2).json"; the set compares names with their exact case.
    QSet<QString> used{kManifestFile};
    QJsonArray files;
    qint64 total = 0;
    for (const AttachmentPtr &attachment : email.attachments) {
        const QString part = partPath(email, *attachment);
        if (!attachment->complete) {
            // Announced but never finished, e.g. a NEWA whose 410 the client
            // lost before it could remember the id.
            QFile::remove(part);
            continue;
        }
        // storedFileName() makes the name usable on disk and unusedName() separates duplicates:
        // two attachments named "a.txt" are stored as "a.txt" and "a (2).txt".
        const QString stored = unusedName(storedFileName(attachment->name, attachment->id), used);
        if (!QFile::rename(part, staging + QLatin1Char('/') + stored)) {
            *error = QStringLiteral("cannot move %1 into %2").arg(part, staging);
            return false;
        }
        QJsonObject file{{QLatin1String("name"), attachment->name},
                         {QLatin1String("storedName"), stored},
                         {QLatin1String("size"), attachment->size},
                         {QLatin1String("attachmentId"), attachment->id}};
        // The hash goes into the manifest only when hashing is on; its name, stored name, size and
        // id are written in either case.
        if (m_hashing)
            file.insert(QLatin1String("sha256"), QString::fromLatin1(attachment->sha256));
        files.append(file);
        total += attachment->size;
    }

    // finishedAt is UTC in ISO format with milliseconds, so manifests can be ordered by comparing
    // this text.
    const QJsonObject manifest{{QLatin1String("emailId"), email.emailId},
                               {QLatin1String("serverGuid"), email.serverGuid},
                               {QLatin1String("account"), email.account},
                               {QLatin1String("source"), email.source},
                               {QLatin1String("size"), email.size},
                               {QLatin1String("subject"), details.subject},
                               {QLatin1String("password"), details.password},
                               {QLatin1String("recipients"), QJsonArray::fromStringList(details.recipients)},
                               {QLatin1String("body"), details.body},
                               {QLatin1String("files"), files},
                               {QLatin1String("finishedAt"),
                                QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    if (!writeJson(staging + QLatin1Char('/') + kManifestFile, QJsonDocument(manifest).toJson(), error))
        return false;

    // The same e-mail sent again (its FINM reply was lost) replaces the
    // earlier copy instead of being counted twice.
    forgetFinished(email.emailId);
    // forgetFinished() has already removed any earlier done directory and its usage, so the rename
    // has no existing target and the e-mail is not counted twice.
    if (!QDir().rename(staging, doneDir(email.emailId))) {
        *error = QStringLiteral("cannot publish %1").arg(doneDir(email.emailId));
        return false;
    }
    // The open copy is removed only after publication; if the process stops in between,
    // loadOpenEmail() finds matching GUIDs and deletes the open copy.
    QDir(openDir(email.emailId)).removeRecursively();
    m_open.erase(email.emailId);

    // Usage grows by the sum of the complete attachments only, matching what load() derives from
    // the same manifest.
    m_finished.insert(email.emailId, Finished{email.account, email.serverGuid, total});
    Usage &usage = m_usage[email.account];
    usage.bytes += total;
    ++usage.emails;
    return true;
}

// An open copy takes precedence over a finished one; empty when the id is known in neither table.
QString MessageStore::ownerOf(const QString &emailId) const
{
    const auto open = m_open.find(emailId);
    if (open != m_open.end())
        return open->second->account;
    const auto finished = m_finished.constFind(emailId);
    return finished == m_finished.constEnd() ? QString() : finished->account;
}

// Sums the current sizes of the part files, so the result follows the disk; a part file that does
// not exist adds 0.
qint64 MessageStore::bytesHeld(const Email &email) const
{
    qint64 total = 0;
    for (const AttachmentPtr &attachment : email.attachments)
        total += QFileInfo(partPath(email, *attachment)).size();
    return total;
}

// Undoes the accounting that load() or finish() did for this id and deletes its done directory;
// unknown ids are ignored.
void MessageStore::forgetFinished(const QString &emailId)
{
    const auto it = m_finished.find(emailId);
    if (it == m_finished.end())
        return;
    Usage &usage = m_usage[it->account];
    usage.bytes -= it->bytes;
    --usage.emails;
    m_finished.erase(it);
    QDir(doneDir(emailId)).removeRecursively();
}

// Slashes, backslashes and control characters become '_', so "a/b.txt" is stored as "a_b.txt"; an
// empty name, "." or ".." falls back to the attachment id.
QString MessageStore::storedFileName(const QString &name, const QString &fallback)
{
    QString stored = name;
    for (QChar &c : stored) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    if (stored.isEmpty() || stored == QLatin1String(".") || stored == QLatin1String(".."))
        return fallback;
    // File systems stop at 255 bytes; keep the extension, it tells what the file is.
    if (stored.toUtf8().size() > 200) {
        // A name over 200 UTF-8 bytes becomes the fallback plus at most 16 characters of its
        // suffix, e.g. a long "report.pdf" name becomes "<id>.pdf".
        const QString suffix = QFileInfo(stored).suffix().left(16);
        return suffix.isEmpty() ? fallback : fallback + QLatin1Char('.') + suffix;
    }
    return stored;
}

QString MessageStore::openDir(const QString &emailId) const
{
    return m_root + QStringLiteral("/open/") + emailId;
}

QString MessageStore::doneDir(const QString &emailId) const
{
    return m_root + QStringLiteral("/done/") + emailId;
}

bool MessageStore::writeJson(const QString &path, const QByteArray &json, QString *error)
{
    // Written aside and renamed, so a reader never sees half a file.
    QSaveFile file(path);
    // Any failure to open, write the full length or commit leaves the previous file in place and
    // reports the path and the Qt error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
