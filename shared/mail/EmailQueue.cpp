#include "EmailQueue.h"

#include "AppError.h"
#include "AppSettings.h"
#include "ElementWriter.h"
#include "ApplicationLog.h"
#include "LineReader.h"
#include "LocalEndpoint.h"
#include "ProcessStarter.h"
#include "ProgramLocation.h"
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

QString text(const QByteArray &line)
{
    return QString::fromUtf8(line);
}

QByteArray queueFileContent(Email &email)
{
    QByteArray out;
    ElementWriter::append(out, "PvmEmailId", email.get_ID());
    ElementWriter::append(out, "Subject", email.get_Subject());
    ElementWriter::append(out, "CreatedOnServer", ValueConversion::fromBoolean(email.get_CreatedOnServer()));
    ElementWriter::append(out, "Source", email.get_EmailSource());
    ElementWriter::append(out, "Password", email.get_Password());
    ElementWriter::append(out, "Body", email.get_Body());
    if (email.NumberOfAttachments() > 0) {
        for (const EmailAttachmentPtr &attachment : email.get_attachments()) {
            ElementWriter::append(out, "AttachmentId", attachment->get_ID());
            ElementWriter::append(out, "AttachmentPath", attachment->get_FilePath());
        }
    }
    if (email.NumberOfRecipients() >= 1) {
        for (const QString &recipient : email.get_Recipients())
            ElementWriter::append(out, "Recipient", recipient);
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
{
}

QString EmailQueue::queuePath() const
{
    const QString directory = m_queueDirectory.isEmpty() ? m_settings.getMailQueueDirectory() : m_queueDirectory;
    // An empty path would read the current directory as the queue.
    if (directory.isEmpty())
        throw AppError(AppError::PathNotFound, QStringLiteral("EmailQueue"),
                       QStringLiteral("The queue directory is not known yet"));
    return directory;
}

QStringList EmailQueue::queueFileNames() const
{
    const QString path = queuePath();
    QDir directory(path);
    if (!directory.exists())
        throw AppError(AppError::PathNotFound, QStringLiteral("EmailQueue.ReadQueue"),
                       QStringLiteral("Path not found: %1").arg(path));
    return directory.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

int EmailQueue::getNumberOfEmails() const
{
    return static_cast<int>(queueFileNames().size());
}

QList<EmailPtr> EmailQueue::getEmails()
{
    readQueue();
    return m_loaded;
}

void EmailQueue::readQueue()
{
    m_loaded = {EmailPtr()};
    m_damagedFiles.clear();
    const QString directory = queuePath();
    for (const QString &name : queueFileNames()) {
        const QString path = directory + name;
        EmailPtr email;
        try {
            email = readQueueFile(path);
        } catch (const AppError &error) {
            if (!QFileInfo::exists(path))
                continue; // taken away meanwhile by the agent or the user
            // One bad file must not stop the whole queue: it stays where it is
            // for a person to look at, and the others are still sent.
            m_damagedFiles.append(name);
            m_log.AddMessage(QStringLiteral("EmailQueue: damaged queue file %1 left in place: %2")
                                 .arg(path, error.description()));
            continue;
        }
        if (!m_loaded.first())
            m_loaded.first() = email;
        else
            m_loaded.append(email);
    }
}

EmailPtr EmailQueue::readQueueFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(AppError::FileNotFound, kReaderSource,
                       QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    }
    LineReader reader(file.readAll(), kReaderSource);
    file.close();

    auto email = std::make_shared<Email>(m_settings);
    EmailAttachmentPtr current;
    while (!reader.atEnd()) {
        const QByteArray line = reader.readLine();
        if (line == "<PvmEmailId>") {
            email->set_ID(text(reader.readLine()));
        } else if (line == "<Subject>") {
            email->set_Subject(text(reader.readLine()));
        } else if (line == "<CreatedOnServer>") {
            email->set_CreatedOnServer(ValueConversion::toBoolean(text(reader.readLine()), kReaderSource));
        } else if (line == "<Source>") {
            email->set_EmailSource(ValueConversion::toInt32(text(reader.readLine()), kReaderSource));
        } else if (line == "<Password>") {
            email->set_Password(text(reader.readLine()));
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
            current->set_ID(text(reader.readLine()));
        } else if (line == "<AttachmentPath>") {
            if (!current)
                throw AppError(AppError::ObjectRequired, kReaderSource,
                               QStringLiteral("Attachment path without an attachment"));
            current->set_FilePath(text(reader.readLine()));
            if (current->Exists())
                email->AddAttachment(current);
        } else if (line == "<Recipient>") {
            email->AddRecipient(text(reader.readLine()));
        } else {
            continue;
        }
        reader.skipLine();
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
    const QString target = directory + objEmail.get_ID() + QStringLiteral(".txt");
    const QByteArray content = queueFileContent(objEmail);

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

    StartEmailTransfers();
    return true;
}

void EmailQueue::RemoveEmail(const Email &objEmail)
{
    RemoveEmailWithID(objEmail.get_ID());
}

void EmailQueue::RemoveEmailWithID(const QString &strEmailID)
{
    const QString path = queuePath() + strEmailID + QStringLiteral(".txt");
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw AppError(AppError::PathFileAccessError, QStringLiteral("EmailQueue.RemoveEmailWithID"),
                       QStringLiteral("Cannot delete %1").arg(path));
}

void EmailQueue::RemoveAllEmails()
{
    const QString directory = queuePath();
    for (const QString &name : queueFileNames())
        QFile::remove(directory + name);
    m_loaded = {EmailPtr()};
}

void EmailQueue::StartEmailTransfers()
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
    if (!m_loaded.first())
        readQueue();
    if (getNumberOfEmails() < 1)
        return 0;
    qint64 total = 0;
    for (const EmailPtr &email : std::as_const(m_loaded)) {
        if (!email)
            continue;
        for (const EmailAttachmentPtr &attachment : email->get_attachments()) {
            if (attachment)
                total += EmailAttachment::sizeOnDisk(attachment->get_FilePath());
        }
    }
    return total;
}

EmailPtr EmailQueue::MostRecentEmail()
{
    readQueue();
    EmailPtr candidate = m_loaded.first();
    if (!candidate)
        throw AppError(AppError::SubscriptOutOfRange, QStringLiteral("EmailQueue.MostRecentEmail"),
                       QStringLiteral("The queue holds no readable e-mail"));
    QDateTime newest = candidate->CreationDateTime();
    for (const EmailPtr &email : std::as_const(m_loaded)) {
        const QDateTime created = email->CreationDateTime();
        if (created > newest) {
            candidate = email;
            newest = created;
        }
    }
    return candidate;
}
