#pragma once

#include "MailProcessor.h"

#include <QStringList>

class ApplicationLog;
class MessageBoxService;
class OEMessage;
class ProcessStarter;

// The mail processor of one Outlook Express message window. On Send it puts
// the link block in front of the message's HTML body, takes the subject and
// the valid recipients into the e-mail and queues it with a queue object of
// its own.
class OEMailProcessor : public MailProcessor
{
public:
    // `messageBoxes`: the address validator asks about unusual characters.
    OEMailProcessor(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes);

    void setMessageWindowId(qint32 id) { m_messageWindowId = id; }
    qint32 getMessageWindowId() const { return m_messageWindowId; }
    // Tests watch the agent being started instead of starting it.
    void setProcessStarter(ProcessStarter *starter) { m_starter = starter; }

    enum class Outcome { Unchanged, Queued };
    // Unchanged: no recipient text or no files; the message leaves as it is.
    // Raises AppError when a step fails; the message's body is then put back
    // as it was (as far as the message can still be reached) and nothing is queued.
    Outcome PrepareSendEmail(OEMessage &message);
    void InsertDownloadLinkInMessage(OEMessage &message);

    // The pieces of a recipient text: "," and ":" count as ";", the text is
    // split there and every piece is trimmed of blanks; empty pieces stay in.
    static QStringList RecipientPieces(const QString &recipientText);

private:
    // Writes the block and gives the body as it was before.
    QString insertLink(OEMessage &message);
    void takeRecipients(const QString &recipientText);

    ApplicationLog &m_log;
    MessageBoxService &m_messageBoxes;
    ProcessStarter *m_starter = nullptr;
    qint32 m_messageWindowId = 0;
};
