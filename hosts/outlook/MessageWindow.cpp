/*
 * A window tied to one inspector that shows the inspector's command bars and, for a mail item,
 * editable fields that write into the item on each user edit. Any other item shows only a title
 * label, and the field pointers stay null. Every call into the model goes through guarded, which
 * turns exceptions into a warning box. Activation, Send, bar clicks and closing are passed to the
 * application with this window's inspector, and the window deletes itself once a close is
 * accepted.
 */
#include "MessageWindow.h"

#include "CommandBarArea.h"
#include "HostApplication.h"
#include "HostCommandBarButton.h"
#include "HostMessageWindow.h"
#include "HostMailItem.h"
#include "HostOtherItem.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

MessageWindow::MessageWindow(HostApplication &application, std::shared_ptr<HostMessageWindow> inspector, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_application(application)
    , m_inspector(std::move(inspector))
    , m_mail(HostMailItem::from(m_inspector->item()))
{
    // The window is deleted once a close is accepted, and the explorer's QPointer to it then turns
    // null.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    m_bars = new CommandBarArea(m_inspector->bars(), this);
    m_bars->onClicked = [this](const std::shared_ptr<HostCommandBarButton> &button) { buttonClicked(button); };
    layout->addWidget(m_bars);

    // Not a mail item, so it gets only the bars and a label. Returning here leaves every field
    // null, which is why reload and send check m_mail.
    if (!m_mail) {
        auto other = comCast<HostOtherItem>(m_inspector->item());
        const bool contact = other && other->Class() == Outlook::olContact;
        setWindowTitle((other ? other->title() : tr("Item")) + (contact ? tr(" - Contact") : tr(" - Meeting")));
        // An item that is not a contact, including one that is not a HostOtherItem at all, is
        // shown as a meeting request.
        auto *label = new QLabel(contact ? tr("Contact: %1").arg(other->title()) : tr("Meeting request: %1").arg(other ? other->title() : QString()), this);
        label->setObjectName(QStringLiteral("itemTitle"));
        layout->addWidget(label, 1, Qt::AlignTop);
        resize(520, 240);
        return;
    }

    // A sent message is read-only: Send is hidden, the edits are blocked and the format cannot
    // change.
    const bool readOnly = m_mail->Sent();
    auto *header = new QHBoxLayout;
    m_send = new QPushButton(tr("Send"), this);
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setMinimumHeight(56);
    m_send->setVisible(!readOnly);
    connect(m_send, &QPushButton::clicked, this, &MessageWindow::send);
    header->addWidget(m_send, 0, Qt::AlignTop);
    auto *fields = new QFormLayout;
    m_to = new QLineEdit(this);
    m_to->setObjectName(QStringLiteral("to"));
    m_cc = new QLineEdit(this);
    m_cc->setObjectName(QStringLiteral("cc"));
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("subject"));
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("format"));
    // The item data holds the format value. The row order, plain text first and HTML second, is
    // what reload relies on.
    m_format->addItem(tr("Plain text"), int(Outlook::olFormatPlain));
    m_format->addItem(tr("HTML"), int(Outlook::olFormatHTML));
    m_attachments = new QLabel(this);
    m_attachments->setObjectName(QStringLiteral("attachments"));
    m_attachments->setWordWrap(true);
    fields->addRow(tr("To..."), m_to);
    fields->addRow(tr("Cc..."), m_cc);
    fields->addRow(tr("Subject:"), m_subject);
    fields->addRow(tr("Format:"), m_format);
    fields->addRow(tr("Attached:"), m_attachments);
    header->addLayout(fields, 1);
    layout->addLayout(header);
    m_body = new QTextEdit(this);
    m_body->setObjectName(QStringLiteral("body"));
    layout->addWidget(m_body, 1);

    for (QLineEdit *edit : {m_to, m_cc, m_subject})
        edit->setReadOnly(readOnly);
    m_body->setReadOnly(readOnly);
    m_format->setEnabled(!readOnly);
    // The fields are filled before the edit signals are connected, so loading the item does not
    // write back into it.
    reload();

    // textEdited fires only for the user's typing, not for setText in reload, so a reload never
    // writes back.
    connect(m_to, &QLineEdit::textEdited, this, [this](const QString &text) { guarded("To", [&] { m_mail->setTo(text); }); });
    connect(m_cc, &QLineEdit::textEdited, this, [this](const QString &text) { guarded("Cc", [&] { m_mail->setCc(text); }); });
    connect(m_subject, &QLineEdit::textEdited, this, [this](const QString &text) {
        guarded("Subject", [&] { m_mail->setSubject(text); });
        setWindowTitle((text.isEmpty() ? tr("Untitled") : text) + tr(" - Message"));
    });
    connect(m_format, &QComboBox::activated, this, &MessageWindow::formatChosen);
    // textChanged also fires for setHtml and setPlainText, which is why bodyEdited checks
    // m_loading.
    connect(m_body, &QTextEdit::textChanged, this, &MessageWindow::bodyEdited);
    resize(760, 560);
}

// Returns true only when action completes. A std::exception shows its message after the field
// name, anything else shows a plain failure line, and both return false.
bool MessageWindow::guarded(const char *what, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const std::exception &error) {
        QMessageBox::warning(this, tr("Outlook"), tr("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(error.what())));
    } catch (...) {
        QMessageBox::warning(this, tr("Outlook"), tr("%1 failed.").arg(QLatin1String(what)));
    }
    return false;
}

void MessageWindow::reload()
{
    if (!m_mail)
        return;
    // The flag is set while the fields are filled, so bodyEdited ignores the textChanged this
    // causes.
    m_loading = true;
    m_to->setText(m_mail->To());
    m_cc->setText(m_mail->Cc());
    m_subject->setText(m_mail->Subject());
    const bool html = m_mail->BodyFormat() == Outlook::olFormatHTML;
    // Index 1 is the HTML row added in the constructor.
    m_format->setCurrentIndex(html ? 1 : 0);
    // Rich text is accepted only in HTML mode, so pasting into a plain-text body stays plain.
    m_body->setAcceptRichText(html);
    if (html)
        m_body->setHtml(m_mail->HTMLBody());
    else
        m_body->setPlainText(m_mail->Body());
    showAttachments();
    const QString subject = m_mail->Subject();
    setWindowTitle((subject.isEmpty() ? tr("Untitled") : subject) + tr(" - Message")
                   + (m_mail->Sent() ? tr(" (sent)") : QString()));
    m_loading = false;
}

void MessageWindow::showAttachments()
{
    QStringList names;
    for (const QString &path : m_mail->attachmentPaths())
        names.append(QFileInfo(path).fileName());
    // Only file names are shown, joined by "; ". For example, /a/x.pdf and /b/y.txt show as
    // "x.pdf; y.txt".
    m_attachments->setText(names.isEmpty() ? tr("(none)") : names.join(QStringLiteral("; ")));
}

void MessageWindow::bodyEdited()
{
    // Edits are ignored while reloading and for a sent message.
    if (m_loading || m_mail->Sent())
        return;
    guarded("Body", [&] {
        // An empty editor stores an empty HTML body rather than the full HTML page that toHtml
        // returns for an empty document.
        if (m_mail->BodyFormat() == Outlook::olFormatHTML)
            m_mail->setHTMLBody(m_body->document()->isEmpty() ? QString() : m_body->toHtml());
        else
            m_mail->setBody(m_body->toPlainText());
    });
}

void MessageWindow::formatChosen(int index)
{
    guarded("Format", [&] { m_mail->setBodyFormat(m_format->itemData(index).toInt()); });
    // The item is reloaded even if the change failed, so the combo box and body show the item's
    // real format.
    reload();
}

void MessageWindow::buttonClicked(const std::shared_ptr<HostCommandBarButton> &button)
{
    // The inspector is made active first, so code handling the click sees this window as the
    // active inspector.
    if (m_application.ActiveInspector() != m_inspector)
        m_application.activate(m_inspector);
    bool runDefault = true;
    // click returns whether the built-in action should still run. If it throws, runDefault stays
    // true.
    guarded("Click", [&] { runDefault = button->click(); });
    // Only the attach-file control has a built-in action here.
    if (runDefault && button->Id() == Outlook::kAttachFileControlId)
        attachFiles();
}

void MessageWindow::attachFiles()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, tr("Insert File"));
    // Each file is guarded on its own, so one failure does not stop the rest. A cancelled dialog
    // gives an empty list.
    for (const QString &file : files)
        guarded("Attach", [&] { m_mail->addAttachment(file); });
    showAttachments();
}

void MessageWindow::send()
{
    if (!m_mail)
        return;
    bool left = false;
    // left tells whether the window went away. An exception shows a warning and stops here.
    if (!guarded("Send", [&] { left = m_application.send(m_inspector); }))
        return;
    // Held back by an add-in: show the message as it now is.
    if (!left && !m_inspector->closed())
        reload();
}

bool MessageWindow::event(QEvent *event)
{
    // Every return to the window counts, also from another program's window.
    if (event->type() == QEvent::WindowActivate && !m_inspector->closed()) {
        // Any failure is ignored, so the activation event still reaches QWidget::event.
        try {
            m_application.activate(m_inspector);
        } catch (...) {
        }
    }
    return QWidget::event(event);
}

void MessageWindow::closeEvent(QCloseEvent *event)
{
    // The model has already closed it, for example through the application's onClosed, so the
    // window closes without asking again.
    if (m_inspector->closed()) {
        event->accept();
        return;
    }
    bool closed = true;
    // The application decides whether the window may close. An exception leaves closed true, so
    // the window still closes.
    guarded("Close", [&] { closed = m_application.close(m_inspector); });
    if (closed)
        event->accept();
    else
        event->ignore();
}
