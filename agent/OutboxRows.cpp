/*
 * Turns the queue's e-mails into display rows: each text cell is cut to kMaxCellCharacters, and
 * each row is tagged with the e-mail's ID.
 */
#include "OutboxRows.h"

#include "AppError.h"
#include "EmailQueue.h"

namespace {

QString cell(const QString &text)
{
    // A 1500-character subject shows its first 1000 characters; shorter text is returned
    // unchanged.
    return text.size() > OutboxRows::kMaxCellCharacters ? text.left(OutboxRows::kMaxCellCharacters) : text;
}

} // namespace

OutboxRows::Row OutboxRows::rowFor(const Email &email, const QLocale &locale)
{
    Row row;
    // An e-mail with no recipients shows "-" instead of an empty cell.
    row.to = email.NumberOfRecipients() > 0 ? cell(email.get_Recipients().join(QStringLiteral(", ")))
                                            : QStringLiteral("-");
    row.subject = cell(email.get_Subject());
    row.sent = locale.toString(email.CreationDateTime(), QLocale::ShortFormat);
    row.id = email.get_ID();
    return row;
}

QList<OutboxRows::Row> OutboxRows::read(EmailQueue &queue, const QLocale &locale)
{
    QList<Row> rows;
    // Read outside the try, so an AppError from reading the queue itself reaches the caller.
    const QList<EmailPtr> emails = queue.getEmails();
    rows.reserve(emails.size());
    for (const EmailPtr &email : emails) {
        // Null entries are skipped; an e-mail whose row raises AppError is left out as well.
        if (!email)
            continue;
        try {
            rows.append(rowFor(*email, locale));
        } catch (const AppError &) {
            // Sent or deleted since the read: the next refresh agrees again.
        }
    }
    return rows;
}
