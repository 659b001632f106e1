/*
 * Holds one outgoing e-mail and checks what the queue file can store: IDs are checked before they
 * become file names, and one-line fields and the body are checked before they replace the old
 * values. File sizes are measured from disk and cached. The recipient list always keeps at least
 * one slot, and an empty attachment list is handed out as a single null entry, so callers count
 * before dereferencing.
 */
#include "Email.h"

#include "AppError.h"
#include "AppSettings.h"
#include "LineValue.h"

#include <QFileInfo>
#include <QRegularExpression>

Email::Email(const AppSettings &settings)
    : m_settings(settings)
{
}

bool Email::isValidId(const QString &id)
{
    // Anchored at both ends, so "ab/../x" fails, and so does an ID of 65 characters.
    static const QRegularExpression kForm(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return kForm.match(id).hasMatch();
}

void Email::set_ID(const QString &lngId)
{
    // Only the first 80 characters of a refused ID go into the message.
    if (!isValidId(lngId))
        throw AppError(AppError::InvalidArgument, QStringLiteral("Email.set_ID"),
                       QStringLiteral("Not an e-mail ID: %1").arg(lngId.left(80)));
    m_id = lngId;
    m_queueFilePath = m_settings.getMailQueueDirectory() + lngId + QStringLiteral(".txt");
    // Clears the time read for a previous ID, so that CreationDateTime looks at the new queue
    // file.
    m_queuedAt = QDateTime();
}

void Email::set_Password(const QString &Password)
{
    LineValue::require(Password, QStringLiteral("Email.set_Password"), QStringLiteral("download password"));
    m_password = Password;
}

void Email::set_Subject(const QString &Subject)
{
    LineValue::require(Subject, QStringLiteral("Email.set_Subject"), QStringLiteral("subject"));
    m_subject = Subject;
}

void Email::set_Body(const QString &Body)
{
    if (!LineValue::fitsAsBody(Body))
        throw AppError(AppError::InvalidArgument, QStringLiteral("Email.set_Body"),
                       QStringLiteral("The text contains a line \"</Body>\" and cannot be stored"));
    m_body = Body;
}

QStringList Email::get_Recipients() const
{
    return m_recipients;
}

void Email::AddRecipient(const QString &strEmailaddress)
{
    LineValue::require(strEmailaddress, QStringLiteral("Email.AddRecipient"), QStringLiteral("recipient"));
    // While slot 0 is empty, the address overwrites it; otherwise a new slot is appended and
    // filled.
    if (!m_recipients.first().isEmpty())
        m_recipients.append(QString());
    m_recipients.last() = strEmailaddress;
}

void Email::DeleteAllRecipients()
{
    m_recipients = {QString()};
}

int Email::NumberOfRecipients() const
{
    // Counts by slot 0 only: an empty first slot means no recipients, however long the list.
    return m_recipients.first().isEmpty() ? 0 : static_cast<int>(m_recipients.size());
}

QList<EmailAttachmentPtr> Email::get_attachments() const
{
    // A single null entry stands for no attachments.
    if (m_attachments.isEmpty())
        return {EmailAttachmentPtr()};
    return m_attachments;
}

void Email::AddAttachment(const EmailAttachmentPtr &objNewAttachment)
{
    if (!objNewAttachment)
        return;
    m_attachments.append(objNewAttachment);
    // Marks the cached total as stale, so the next Size re-measures.
    m_sizeFromDisk = true;
}

void Email::DeleteAllAttachments()
{
    m_attachments.clear();
}

qint64 Email::Size()
{
    if (m_attachments.isEmpty())
        return 0;
    // A cached total of 0 is never trusted, so an e-mail whose files all measure 0 bytes is
    // re-measured on each call.
    if (m_cachedTotal > 0 && !m_sizeFromDisk)
        return m_cachedTotal;
    qint64 total = 0;
    for (const EmailAttachmentPtr &attachment : std::as_const(m_attachments)) {
        const qint64 size = EmailAttachment::sizeOnDisk(attachment->get_FilePath());
        // Each attachment's stored size is updated as a side effect.
        attachment->set_Size(size);
        total += size;
    }
    m_cachedTotal = total;
    m_sizeFromDisk = false;
    return total;
}

QDateTime Email::CreationDateTime() const
{
    // The queue rewrites a file by renaming a new one over it and carries the
    // first modification time along, so this time survives every progress save.
    if (m_queuedAt.isValid())
        return m_queuedAt;
    const QFileInfo info(m_queueFilePath);
    if (!info.isFile())
        throw AppError(AppError::FileNotFound, QStringLiteral("Email.CreationDateTime"),
                       QStringLiteral("File not found: %1").arg(m_queueFilePath));
    return info.lastModified();
}
