/*
 * Prepares an Outlook Express message for sending with its files sent separately. The link block
 * goes in front of the HTML body, and the subject and accepted recipient pieces are copied into
 * the processor's e-mail. That e-mail then goes to a queue made for this call, whose transfers are
 * started. A failed step restores the body and rethrows, so the caller can hold the send back;
 * RecipientPieces is static and only splits text.
 */
#include "OEMailProcessor.h"

#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "DownloadLinkText.h"
#include "EmailAdressValidator.h"
#include "EmailQueue.h"
#include "OEMessage.h"

namespace {

// The subject becomes one value line of the queue file.
QString oneLine(QString text)
{
    // "\r\n" is replaced first so that a line break becomes one blank, not two: "A\r\nB" gives "A
    // B" rather than "A  B"; a lone "\r" or "\n" then becomes a blank too.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

OEMailProcessor::OEMailProcessor(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes)
    : MailProcessor(settings, Email::OutlookExpress, true)
    , m_log(log)
    , m_messageBoxes(messageBoxes)
{
}

QStringList OEMailProcessor::RecipientPieces(const QString &recipientText)
{
    QString text = recipientText;
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    text.replace(QLatin1Char(':'), QLatin1Char(';'));
    QStringList pieces = text.split(QLatin1Char(';'));
    for (QString &piece : pieces) {
        // Blanks only, as the mail program pads its address lines with them.
        qsizetype start = 0, end = piece.size();
        while (start < end && piece.at(start) == QLatin1Char(' '))
            ++start;
        while (end > start && piece.at(end - 1) == QLatin1Char(' '))
            --end;
        piece = piece.mid(start, end - start);
    }
    return pieces;
}

QString OEMailProcessor::insertLink(OEMessage &message)
{
    // The body is read before it is overwritten and then returned, so a caller can put it back
    // after a later failure.
    const QString block = DownloadLinkText::htmlBlock(m_email->NumberOfAttachments(), false, DownloadLink(), true);
    const QString body = message.HtmlBody();
    message.setHtmlBody(block + body);
    return body;
}

void OEMailProcessor::InsertDownloadLinkInMessage(OEMessage &message)
{
    insertLink(message);
}

void OEMailProcessor::takeRecipients(const QString &recipientText)
{
    // A send that was held back and is tried again starts from the text anew.
    m_email->DeleteAllRecipients();
    for (const QString &piece : RecipientPieces(recipientText)) {
        if (piece.isEmpty())
            continue;
        // An address the validator rejects is left out without stopping the remaining pieces.
        if (!EmailAdressValidator::ValidateEmailAddress(piece, 2, m_messageBoxes))
            continue;
        m_email->AddRecipient(piece);
    }
}

OEMailProcessor::Outcome OEMailProcessor::PrepareSendEmail(OEMessage &message)
{
    const int attachments = m_email->NumberOfAttachments();
    if (message.RecipientText().isEmpty() || attachments == 0)
        return Outcome::Unchanged;

    // Called outside the try: if reading or writing the body fails here, there is nothing to
    // restore yet and the AppError goes straight to the caller.
    const QString original = insertLink(message);
    try {
        m_email->set_Subject(oneLine(message.Subject()));
        takeRecipients(message.RecipientText());
        EmailQueue queue(m_settings, m_log);
        if (m_starter)
            queue.setProcessStarter(*m_starter);
        queue.AddEmail(*m_email);
        queue.StartEmailTransfers();
    } catch (const AppError &) {
        // The link would lead nowhere: the message gets its own text back.
        try {
            message.setHtmlBody(original);
        } catch (const AppError &restore) {
            m_log.AddMessage(QStringLiteral("OEMailProcessor: the body of message window %1 could not be put back: %2")
                                 .arg(m_messageWindowId)
                                 .arg(restore.description()));
        }
        throw;
    }
    return Outcome::Queued;
}
