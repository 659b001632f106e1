/*
 * Follows one Outlook message window through its events and turns a Send into a queued e-mail with
 * a download link in the message. setMailItem and setInspector connect the item's Send and Close
 * and the window's Activate to this processor, dropping earlier connections first. Activate has
 * the form refresh the window's button; Send checks the item's Mileage against the slot and the
 * chosen files, records the body, writes the link, takes subject and recipients and queues the
 * e-mail, restoring the body and cancelling the send on failure. m_safeItem is made during Send,
 * and InsertDownloadLinkInMessage and restoreBody rely on it being set.
 */
#include "OutlookMailProcessor.h"

#include "AppError.h"
#include "ApplicationLog.h"
#include "ComFactory.h"
#include "DownloadLinkText.h"
#include "EmailQueue.h"
#include "GuardedStep.h"
#include "MessageBoxService.h"
#include "SafeMailItem.h"
#include "frmAddIn.h"

#include <QFileInfo>

namespace {

// The queue file keeps one value per line: outside text loses its line breaks.
QString oneLine(QString text)
{
    // Each break becomes a space rather than being dropped: "a\r\nb" becomes "a  b".
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The ">" that closes the tag, searched from `from` on. A ">" inside a quoted
// attribute value (style="a>b") is part of the value: the block must not land
// inside the tag.
qsizetype tagClose(const QString &html, qsizetype from)
{
    // Null outside quotes; otherwise the quote that opened the current value, and only that same
    // character closes it.
    QChar quote;
    // Example: for <body style="a>b"> scanned from the "d", the ">" inside the quotes is passed
    // over and the index of the last ">" is returned.
    for (qsizetype i = from; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return i;
        }
    }
    // An unclosed quote or no ">" at all ends here.
    return -1;
}

} // namespace

// Queue and form are held by reference, so both must outlive the processor.
OutlookMailProcessor::OutlookMailProcessor(AppSettings &settings, EmailQueue &sharedQueue, frmAddIn &form)
    : MailProcessor(settings, Email::OutlookAddin, false)
    , m_queue(sharedQueue)
    , m_form(form)
{
}

OutlookMailProcessor::~OutlookMailProcessor() = default;

void OutlookMailProcessor::LogEvent(const QString &message)
{
    m_form.LogEvent(message);
}

void OutlookMailProcessor::setMailItem(const std::shared_ptr<Outlook::IMailItem> &item)
{
    // Old connections go before the item is replaced, so events of an item no longer held do not
    // reach this processor.
    m_send.disconnect();
    m_close.disconnect();
    objMailItem = item;
    // A null item connects nothing but still gets a new ID; if connecting throws, the ID step
    // after it is skipped and the failure logged.
    GuardedStep::run(QStringLiteral("MailProcessor.MailItem:01:"), [&] {
        if (objMailItem) {
            m_send = objMailItem->Send().connect([this](bool &cancel) { objMailItem_Send(cancel); });
            m_close = objMailItem->Close().connect([this](bool &cancel) { objMailItem_Close(cancel); });
        }
        m_email->set_ID(NewEmailId());
    }, [this](const QString &line) { LogEvent(line); });
}

void OutlookMailProcessor::setInspector(const std::shared_ptr<Outlook::IInspector> &inspector)
{
    // A null inspector only drops the Activate connection, as objMailItem_Close uses it.
    m_activate.disconnect();
    objInspector = inspector;
    if (objInspector)
        m_activate = objInspector->Activate().connect([this] { objInspector_Activate(); });
}

bool OutlookMailProcessor::mayBeEdited()
{
    // Above version 9 the Sent flag decides; otherwise a visible attach-file control does. Both
    // pointers must be set, which objInspector_Activate checks first.
    if (m_form.outlookVersion() > 9)
        return !objMailItem->Sent();
    auto attach = objInspector->CommandBars()->FindControl(0, Outlook::kAttachFileControlId, QString(), false);
    return attach && attach->Visible();
}

void OutlookMailProcessor::objInspector_Activate()
{
    bool show = false;
    // Any error here leaves show false, so the button is not refreshed.
    GuardedStep::run(QStringLiteral("objInspector_Activate:01:"), [&] { show = objInspector && objMailItem && mayBeEdited(); },
                     [this](const QString &line) { LogEvent(line); });
    if (show)
        m_form.updateAttachmentsCommandbar(objInspector, *m_email);
}

void OutlookMailProcessor::InsertDownloadLinkInMessage()
{
    const auto log = [this](const QString &line) { LogEvent(line); };
    // Each numbered part is its own guarded step logged as, say,
    // "InsertDownloadLinkIntoMessage:07:"; a failed step leaves its variables as they were (empty
    // text, false, -1) and later steps still run.
    const auto step = [&](int checkpoint, const std::function<void()> &work) {
        return GuardedStep::run(QStringLiteral("InsertDownloadLinkIntoMessage:%1:").arg(checkpoint, 2, 10, QLatin1Char('0')),
                                work, log);
    };
    const int files = m_email->NumberOfAttachments();
    const QString link = DownloadLink();
    bool extra = false;
    QString opening, closing, htmlBlock, plainBlock, html, body;
    step(2, [&] {
        opening = DownloadLinkText::htmlPageOpening();
        closing = DownloadLinkText::htmlPageClosing();
        extra = m_safeItem->Attachments()->Count() > 0;
        htmlBlock = DownloadLinkText::htmlBlock(files, extra, link, false);
        plainBlock = DownloadLinkText::plainBlock(files, extra, link);
    });
    step(3, [&] { html = m_safeItem->HTMLBody(); });
    step(4, [&] { body = m_safeItem->Body(); });

    // Plain text without HTML gets the plain block in front; otherwise the HTML is edited, or,
    // when both are empty, a page holding only the block is written.
    if (html.isEmpty() && !body.isEmpty()) {
        step(5, [&] { m_safeItem->setBody(plainBlock + body); });
    } else {
        if (!html.isEmpty()) {
            qsizetype bodyTag = -1, tagEnd = -1;
            // The index found in the lower-cased copy is used on the original text.
            step(6, [&] { bodyTag = html.toLower().indexOf(QStringLiteral("<body")); });
            step(7, [&] {
                // Starting inside the "<body" name makes the tag's own closing ">" the one found.
                if (bodyTag >= 0)
                    tagEnd = tagClose(html, bodyTag + 3);
            });
            // Example: "<html><body>Hi" has tagEnd 11, so the block goes between "<body>" and
            // "Hi"; without a found ">" the whole HTML is wrapped in page opening and closing
            // instead.
            if (tagEnd >= 0)
                step(8, [&] { m_safeItem->setHTMLBody(html.left(tagEnd + 1) + htmlBlock + html.mid(tagEnd + 1)); });
            else
                step(9, [&] { m_safeItem->setHTMLBody(opening + htmlBlock + html + closing); });
        } else {
            step(10, [&] { m_safeItem->setHTMLBody(opening + htmlBlock + closing); });
        }
        step(11, [&] {
            if (m_form.outlookVersion() == 11)
                m_safeItem->setBodyFormat(Outlook::olFormatHTML);
        });
    }
    // Saved on every path, the plain one included, even after failed steps.
    step(12, [&] { m_safeItem->Save(); });
}

void OutlookMailProcessor::restoreBody(const BodyState &state)
{
    // A plain message gets back its text only; any other format gets its HTML and then its format.
    if (state.format == Outlook::olFormatPlain) {
        m_safeItem->setBody(state.body);
    } else {
        m_safeItem->setHTMLBody(state.html);
        m_safeItem->setBodyFormat(state.format);
    }
    m_safeItem->Save();
}

void OutlookMailProcessor::refuseSend(bool &Cancel, const QString &why)
{
    Cancel = true;
    LogEvent(QStringLiteral("objMailItem_Send: the message was held back: ") + why);
    m_form.MessageBoxes().show(
        QStringLiteral("Your message was not sent, because its Porvalo files could not be prepared for sending:\r\n")
            + why + QStringLiteral("\r\n\r\nThe message is unchanged. Please check the files and send it again."),
        MessageBoxService::Buttons::Ok, MessageBoxService::Icon::Exclamation, QStringLiteral("Porvalo"));
}

void OutlookMailProcessor::objMailItem_Send(bool &Cancel)
{
    // Without chosen files there is nothing to link, and the send goes on untouched.
    if (m_email->NumberOfAttachments() < 1)
        return;
    // A message opened again (from Drafts) belongs to the processor of its new
    // window: this one keeps still to the item and must not add a second link.
    QString mileage;
    // An unreadable Mileage stays empty and so matches no slot.
    try {
        mileage = objMailItem->Mileage();
    } catch (...) {
    }
    // Example: the processor of slot 2 whose item now says "5" lets the send go on without its
    // link; a slot never set (-1) skips the check.
    if (m_slot >= 0 && mileage != QString::number(m_slot)) {
        LogEvent(QStringLiteral("objMailItem_Send: the message belongs to another window's files; slot %1 left out").arg(m_slot));
        return;
    }
    // A file deleted since it was chosen would never be uploaded, and the
    // recipients would get a link to nothing.
    for (const EmailAttachmentPtr &attachment : m_email->get_attachments()) {
        // The first missing file cancels the send; null attachments are passed over.
        if (attachment && !QFileInfo(attachment->get_FilePath()).isFile()) {
            refuseSend(Cancel, QStringLiteral("The file %1 no longer exists.").arg(attachment->get_FilePath()));
            return;
        }
    }

    // linkWritten is set only once before holds the recorded body, so only then is a restore
    // attempted.
    BodyState before;
    bool linkWritten = false;
    try {
        objMailItem->Save();
        m_safeItem = comCast<ISafeMailItem>(ComFactory::CreateObject(QString::fromLatin1(ISafeMailItem::kProgId)));
        // A failed creation becomes a ComError so it takes the same catch path as every other
        // failure.
        if (!m_safeItem)
            throw ComError(ComError::CannotCreateObject, QStringLiteral("CreateObject"),
                           QStringLiteral("ActiveX component can't create object"));
        m_safeItem->setItem(objMailItem);
        before = {m_safeItem->Body(), m_safeItem->HTMLBody(), m_safeItem->BodyFormat()};
        linkWritten = true;
        // An exception from here or from the recipient and queue steps below still restores the
        // body recorded above.
        InsertDownloadLinkInMessage();

        GuardedStep::run(QStringLiteral("objMailItem_Send:01:"),
                         [&] { m_email->set_Subject(oneLine(m_safeItem->Subject())); },
                         [this](const QString &line) { LogEvent(line); });
        auto recipients = m_safeItem->Recipients();
        if (recipients->Count() > 0) {
            // The recipient collection is indexed from 1 to Count.
            for (int i = 1; i <= recipients->Count(); ++i)
                m_email->AddRecipient(oneLine(recipients->Item(i)->Address()));
        }
        handOverToQueue(m_queue);
    } catch (...) {
        // Without its queue entry the link in the message would lead nowhere:
        // the message stays, as it was, with the user.
        const GuardedStep::Failure failure = GuardedStep::describe(std::current_exception());
        // Example: if handOverToQueue throws, the recorded body is written back and saved, the
        // subject taken above is cleared, and the send is cancelled with the error text shown.
        if (linkWritten) {
            GuardedStep::run(QStringLiteral("objMailItem_Send:02:"), [&] { restoreBody(before); },
                             [this](const QString &line) { LogEvent(line); });
        }
        // Recipients are collected afresh at the next Send.
        m_email->set_Subject(QString());
        LogEvent(GuardedStep::line(QStringLiteral("objMailItem_Send:03:"), failure));
        refuseSend(Cancel, failure.description);
    }
}

void OutlookMailProcessor::objMailItem_Close(bool &)
{
    const auto log = [this](const QString &line) { LogEvent(line); };
    int mailWindows = 0;
    std::shared_ptr<Outlook::IInspectors> inspectors;
    GuardedStep::run(QStringLiteral("objMailItem_Close:01:"), [&] { inspectors = m_form.application()->Inspectors(); }, log);
    const int count = inspectors ? inspectors->Count() : 0;
    for (int i = 1; i <= count; ++i) {
        // A window whose item cannot be read or is no mail item is not counted.
        GuardedStep::run(QStringLiteral("objMailItem_Close:01:"), [&] {
            if (comCast<Outlook::IMailItem>(inspectors->Item(i)->CurrentItem()))
                ++mailWindows;
        }, log);
    }
    // With fewer than two mail windows, each pass finds one control with the add-in's tag and
    // deletes its parent bar; 100 passes bound the loop.
    if (mailWindows < 2 && objInspector) {
        GuardedStep::run(QStringLiteral("objMailItem_Close:02:"), [&] {
            auto bars = objInspector->CommandBars();
            for (int guard = 0; guard < 100; ++guard) {
                auto control = bars->FindControl(0, 0, QString::fromLatin1(frmAddIn::kButtonTag), false);
                if (!control)
                    break;
                control->Parent()->Delete();
            }
        }, log);
    }
    // The form's button entry and the Activate connection go, so the closed window no longer
    // reaches this processor.
    m_form.forgetWindow(objInspector);
    setInspector(nullptr);
}
