#include "EmailQueue.h"

#include "AppError.h"
#include "AppSettings.h"
#include "ElementWriter.h"
#include "ApplicationLog.h"
#include "LineReader.h"
#include "LineValue.h"
#include "RegularFile.h"
#include "LocalEndpoint.h"
#include "ProcessStarter.h"
#include "ProgramLocation.h"
#include "QueueDirectory.h"
#include "ValueConversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const QString kReaderSource = QStringLiteral("EmailQueue.ReadQueue");
const char *const kFileStateTag = "AttachmentFileState";
// A queue file is a few kilobytes; anything much larger is not one of ours.
constexpr qint64 kMaxQueueFileBytes = 16 * 1024 * 1024;
// One line of a subject, address, password, path or identifier.
constexpr qsizetype kMaxValueBytes = 32 * 1024;

[[noreturn]] void damaged(const QString &why)
{
    throw AppError(AppError::TypeMismatch, kReaderSource, why);
}

QByteArray valueLine(LineReader &reader)
{
    QByteArray line = reader.readLine();
    if (line.size() > kMaxValueBytes)
        damaged(QStringLiteral("a value of %1 bytes").arg(line.size()));
    return line;
}

QString text(const QByteArray &line)
{
    return QString::fromUtf8(line);
}

[[noreturn]] void refuse(const QString &why)
{
    throw AppError(AppError::InvalidArgument, QStringLiteral("EmailQueue.AddEmail"), why);
}

// Values are checked again here, whatever path they came by: a value that
// does not fit its line would turn into lines of the file's own on reading.
QByteArray queueFileContent(Email &email)
{
    if (!Email::isValidId(email.get_ID()))
        refuse(QStringLiteral("The e-mail has no valid ID"));
    for (const QString &value : {email.get_Subject(), email.get_Password()}) {
        if (!LineValue::fits(value))
            refuse(QStringLiteral("A value of the e-mail contains a line break"));
    }
    if (!LineValue::fitsAsBody(email.get_Body()))
        refuse(QStringLiteral("The body contains a line \"</Body>\""));

    // The reader adds CR LF after the body's last line, so a body that ends
    // in CR LF is written without it: reading and writing again then give the
    // same body instead of one more empty line at every save.
    QString body = email.get_Body();
    if (body.endsWith(QStringLiteral("\r\n")))
        body.chop(2);

    QByteArray out;
    ElementWriter::append(out, "PvmEmailId", email.get_ID());
    ElementWriter::append(out, "Subject", email.get_Subject());
    ElementWriter::append(out, "CreatedOnServer", ValueConversion::fromBoolean(email.get_CreatedOnServer()));
    ElementWriter::append(out, "Source", email.get_EmailSource());
    ElementWriter::append(out, "Password", email.get_Password());
    ElementWriter::append(out, "Body", body);
    if (email.NumberOfAttachments() > 0) {
        for (const EmailAttachmentPtr &attachment : email.get_attachments()) {
            const QString path = attachment->get_FilePath();
            if (!LineValue::fits(path) || !QDir::isAbsolutePath(path))
                refuse(QStringLiteral("An attachment path is not a full path on one line"));
            if (!EmailAttachment::isValidId(attachment->get_ID()))
                refuse(QStringLiteral("An attachment has an identifier of unknown form"));
            ElementWriter::append(out, "AttachmentId", attachment->get_ID());
            ElementWriter::append(out, "AttachmentPath", path);
            // The file's state is taken when its identifier is first saved,
            // that is when its upload began, and kept from then on.
            if (attachment->get_ID().isEmpty())
                attachment->clearRecordedFile();
            else if (!attachment->hasRecordedFile())
                attachment->recordFile();
            if (attachment->hasRecordedFile()) {
                ElementWriter::append(out, kFileStateTag,
                                      QStringLiteral("%1 %2")
                                          .arg(attachment->recordedSize())
                                          .arg(attachment->recordedModified()));
            }
        }
    }
    if (email.NumberOfRecipients() >= 1) {
        for (const QString &recipient : email.get_Recipients()) {
            if (!LineValue::fits(recipient))
                refuse(QStringLiteral("A recipient contains a line break"));
            ElementWriter::append(out, "Recipient", recipient);
        }
    }
    return out;
}

[[noreturn]] void writeError(const QString &path, const QString &why)
{
    throw AppError(AppError::PathFileAccessError, QStringLiteral("EmailQueue.AddEmail"),
                   QStringLiteral("Cannot write %1: %2").arg(path, why));
}

} // namespace

EmailQueue::EmailQueue(AppSettings &settings, ApplicationLog &log)
    : m_settings(settings)
    , m_log(log)
    , m_starter(&ProcessStarter::system())
    , m_waker([this] { wakeAgent(); })
    , m_directory(std::make_unique<QueueDirectory>([this](const QString &path) { return readQueueFile(path); }, log))
{
}

EmailQueue::~EmailQueue() = default;

QString EmailQueue::queuePath() const
{
    const QString directory = m_queueDirectory.isEmpty() ? m_settings.getMailQueueDirectory() : m_queueDirectory;
    // An empty path would read the current directory as the queue.
    if (directory.isEmpty())
        throw AppError(AppError::PathNotFound, QStringLiteral("EmailQueue"),
                       QStringLiteral("The queue directory is not known yet"));
    return directory;
}

int EmailQueue::getNumberOfEmails()
{
    m_directory->setDirectory(queuePath());
    m_directory->refresh();
    return m_directory->fileCount();
}

QList<EmailPtr> EmailQueue::getEmails()
{
    QList<EmailPtr> emails = readQueue();
    if (emails.isEmpty())
        emails = {EmailPtr()};
    return emails;
}

QList<EmailPtr> EmailQueue::readQueue()
{
    m_directory->setDirectory(queuePath());
    m_directory->refresh();
    return m_directory->emails();
}

bool EmailQueue::isQueueFile(const QString &path) const
{
    return !path.isEmpty() && QFileInfo(path).absolutePath() == QFileInfo(queuePath() + QStringLiteral("x")).absolutePath();
}

QStringList EmailQueue::damagedFiles() const
{
    return m_directory->damagedFiles();
}

EmailPtr EmailQueue::readAgain(const Email &objEmail)
{
    const QString path = objEmail.queueFilePath();
    const QString name = QFileInfo(path).fileName();
    // Only a file of this queue, under the name its ID gives it.
    if (name != objEmail.get_ID() + QStringLiteral(".txt") || !isQueueFile(path))
        return EmailPtr();
    m_directory->setDirectory(queuePath());
    try {
        return m_directory->readFresh(name);
    } catch (const AppError &) {
        if (!RegularFile::existsAtAll(path))
            return EmailPtr();
        throw;
    }
}

int EmailQueue::changeDescriptor()
{
    return m_directory->watch().descriptor();
}

bool EmailQueue::isWatched() const
{
    return m_directory->watch().isWatching();
}

void EmailQueue::collectChanges()
{
    m_directory->watch().collect();
}

void EmailQueue::setDirectoryWatch(bool allowed)
{
    m_directory->watch().setAllowed(allowed);
}

qint64 EmailQueue::filesRead() const
{
    return m_directory->filesRead();
}

EmailPtr EmailQueue::readQueueFile(const QString &path) const
{
    QByteArray content;
    QString why;
    switch (RegularFile::read(path, kMaxQueueFileBytes, content, &why)) {
    case RegularFile::Status::Read:
        break;
    case RegularFile::Status::Missing:
        throw AppError(AppError::FileNotFound, kReaderSource, QStringLiteral("Cannot open %1: %2").arg(path, why));
    default:
        damaged(QStringLiteral("Cannot read %1: %2").arg(path, why));
    }
    return readQueueContent(std::move(content), path);
}

EmailPtr EmailQueue::readQueueContent(QByteArray content, const QString &path) const
{
    LineReader reader(std::move(content), kReaderSource);

    auto email = std::make_shared<Email>(m_settings);
    EmailAttachmentPtr current;
    bool currentAdded = false;
    while (!reader.atEnd()) {
        const QByteArray line = reader.readLine();
        if (line == "<PvmEmailId>") {
            email->set_ID(text(valueLine(reader)));
        } else if (line == "<Subject>") {
            email->set_Subject(text(valueLine(reader)));
        } else if (line == "<CreatedOnServer>") {
            email->set_CreatedOnServer(ValueConversion::toBoolean(text(valueLine(reader)), kReaderSource));
        } else if (line == "<Source>") {
            email->set_EmailSource(ValueConversion::toInt32(text(valueLine(reader)), kReaderSource));
        } else if (line == "<Password>") {
            email->set_Password(text(valueLine(reader)));
        } else if (line == "<Body>") {
            QByteArray body;
            for (QByteArray bodyLine = reader.readLine(); bodyLine != "</Body>"; bodyLine = reader.readLine()) {
                body += bodyLine;
                body += "\r\n";
            }
            email->set_Body(text(body));
            continue;
        } else if (line == "<AttachmentId>") {
            current = std::make_shared<EmailAttachment>();
            currentAdded = false;
            const QString id = text(valueLine(reader));
            if (!EmailAttachment::isValidId(id))
                damaged(QStringLiteral("an attachment identifier of unknown form"));
            current->set_ID(id);
        } else if (line == "<AttachmentPath>") {
            if (!current)
                throw AppError(AppError::ObjectRequired, kReaderSource,
                               QStringLiteral("Attachment path without an attachment"));
            const QString filePath = text(valueLine(reader));
            // A relative path would be read against whatever directory the
            // reading program happens to run in.
            if (!QDir::isAbsolutePath(filePath))
                damaged(QStringLiteral("an attachment path that is not a full path"));
            current->set_FilePath(filePath);
            if (current->Exists() && !currentAdded) {
                email->AddAttachment(current);
                currentAdded = true;
            }
        } else if (line == "<" + QByteArray(kFileStateTag) + ">") {
            const QList<QByteArray> fields = valueLine(reader).split(' ');
            bool sizeOk = false, timeOk = false;
            const qint64 size = fields.value(0).toLongLong(&sizeOk);
            const qint64 modified = fields.value(1).toLongLong(&timeOk);
            if (fields.size() != 2 || !sizeOk || !timeOk || size < 0)
                damaged(QStringLiteral("a file state that does not read"));
            if (current)
                current->setRecordedFile(size, modified);
        } else if (line == "<Recipient>") {
            email->AddRecipient(text(valueLine(reader)));
        } else {
            continue;
        }
        reader.skipLine();
    }

    // The file's name is the ID it holds: a file under any other name (a copy,
    // a stray file) would be sent again and again, since the agent removes
    // the file named after the ID when the e-mail is done.
    const QString name = QFileInfo(path).fileName();
    if (email->get_ID().isEmpty())
        damaged(QStringLiteral("no e-mail ID"));
    if (name != email->get_ID() + QStringLiteral(".txt"))
        damaged(QStringLiteral("the file holds the e-mail ID %1").arg(email->get_ID()));
    email->setQueueFilePath(path);

    // A file that changed since its upload began cannot be continued: what
    // the server holds is the beginning of another file.
    for (const EmailAttachmentPtr &attachment : email->get_attachments()) {
        if (attachment && !attachment->get_ID().isEmpty() && attachment->ChangedSinceRecorded()) {
            m_log.AddMessage(QStringLiteral("EmailQueue: %1 changed since its upload began; it is sent afresh")
                                 .arg(attachment->get_FilePath()));
            attachment->set_ID(QString());
            attachment->clearRecordedFile();
        }
    }
    return email;
}

QString EmailQueue::stagingDirectory() const
{
    // Beside the queue directory, on the same file system, so the finished file
    // can be renamed into the queue in one step and no reader sees half of it.
    QString queue = queuePath();
    while (queue.endsWith(QLatin1Char('/')))
        queue.chop(1);
    return QFileInfo(queue).absolutePath();
}

bool EmailQueue::AddEmail(Email &objEmail)
{
    const QString directory = queuePath();
    const QByteArray content = queueFileContent(objEmail);
    const QString target = directory + objEmail.get_ID() + QStringLiteral(".txt");

    if (!QFileInfo(directory).isDir())
        writeError(target, QStringLiteral("the queue directory is missing"));
    QTemporaryFile staged(stagingDirectory() + QStringLiteral("/.queue-XXXXXX.tmp"));
    if (!staged.open())
        writeError(target, staged.errorString());
    if (staged.write(content) != content.size() || !staged.flush() || ::fsync(staged.handle()) != 0)
        writeError(target, staged.errorString());

    // The file's first time stands for when the e-mail was queued; a rewrite
    // with the server's progress must not make it look newer.
    const QFileInfo previous(target);
    if (previous.isFile())
        staged.setFileTime(previous.lastModified(), QFileDevice::FileModificationTime);
    staged.close();

    if (std::rename(QFile::encodeName(staged.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        writeError(target, QString::fromLocal8Bit(std::strerror(errno)));
    staged.setAutoRemove(false);
    return true;
}

void EmailQueue::RemoveEmail(const Email &objEmail)
{
    // The file the e-mail was read from is the one that goes (the reader
    // takes only files named after their ID, so it is the same file).
    const QString read = objEmail.queueFilePath();
    if (isQueueFile(read)) {
        if (RegularFile::existsAtAll(read) && !QFile::remove(read))
            throw AppError(AppError::PathFileAccessError, QStringLiteral("EmailQueue.RemoveEmail"),
                           QStringLiteral("Cannot delete %1").arg(read));
        return;
    }
    RemoveEmailWithID(objEmail.get_ID());
}

void EmailQueue::RemoveEmailWithID(const QString &strEmailID)
{
    // The ID becomes a file name: only one of the form isValidId accepts may.
    if (!Email::isValidId(strEmailID))
        throw AppError(AppError::InvalidArgument, QStringLiteral("EmailQueue.RemoveEmailWithID"),
                       QStringLiteral("Not an e-mail ID: %1").arg(strEmailID.left(80)));
    const QString path = queuePath() + strEmailID + QStringLiteral(".txt");
    if (RegularFile::existsAtAll(path) && !QFile::remove(path))
        throw AppError(AppError::PathFileAccessError, QStringLiteral("EmailQueue.RemoveEmailWithID"),
                       QStringLiteral("Cannot delete %1").arg(path));
}

void EmailQueue::RemoveAllEmails()
{
    const QString directory = queuePath();
    const QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        QFile::remove(directory + name);
}

void EmailQueue::StartEmailTransfers()
{
    if (m_waker)
        m_waker();
}

void EmailQueue::wakeAgent()
{
    try {
        if (LocalEndpoint::answers(QString::fromLatin1(kAgentTitle)))
            return;
        const QString agent = ProgramLocation::directory() + QLatin1Char('/') + QString::fromLatin1(kAgentTitle);
        m_starter->startDetached(agent, {QStringLiteral("-o")});
    } catch (...) {
        // Starting the agent is a courtesy: its Run entry starts it at the next
        // log-on in any case, and the e-mail is safely queued.
    }
}

qint64 EmailQueue::Size()
{
    qint64 total = 0;
    for (const EmailPtr &email : readQueue()) {
        for (const EmailAttachmentPtr &attachment : email->get_attachments()) {
            if (attachment)
                total += EmailAttachment::sizeOnDisk(attachment->get_FilePath());
        }
    }
    return total;
}

EmailPtr EmailQueue::MostRecentEmail()
{
    const QList<EmailPtr> emails = readQueue();
    if (emails.isEmpty())
        throw AppError(AppError::SubscriptOutOfRange, QStringLiteral("EmailQueue.MostRecentEmail"),
                       QStringLiteral("The queue holds no readable e-mail"));
    EmailPtr candidate = emails.first();
    QDateTime newest = candidate->CreationDateTime();
    for (const EmailPtr &email : emails) {
        const QDateTime created = email->CreationDateTime();
        if (created > newest) {
            candidate = email;
            newest = created;
        }
    }
    return candidate;
}
