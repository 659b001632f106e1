/*
 * Shows one host message window, identified by m_id, and keeps the widget and the host's Window in
 * step. User edits go out through setTo, setSubject and setBody. Host changes come in through
 * windowChanged, which is coalesced into one deferred refresh, and toolbarChanged rebuilds the
 * toolbar. m_updating stops refresh's own setText and setHtml from being reported back as user
 * edits. m_closedByHost stops a close that the host started from calling closeWindow again.
 */
#include "frmMessage.h"

#include "OutlookExpressHost.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

frmMessage::frmMessage(OutlookExpressHost &host, qint32 id, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_host(host)
    , m_id(id)
    , m_toolbar(new QToolBar(this))
    , m_to(new QLineEdit(this))
    , m_subject(new QLineEdit(this))
    , m_body(new QTextEdit(this))
    , m_note(new QLabel(this))
{
    // The widget deletes itself whenever it is closed, whether by the user or the host.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolbar);
    auto *fields = new QFormLayout;
    fields->addRow(tr("To:"), m_to);
    fields->addRow(tr("Subject:"), m_subject);
    layout->addLayout(fields);
    layout->addWidget(m_body, 1);
    layout->addWidget(m_note);

    const OutlookExpressHost::Window *window = host.window(id);
    // An id the host does not know is treated like a read window, so all fields are read-only.
    const bool compose = window && window->style == OutlookExpressHost::kStyleNewMessage;
    m_to->setReadOnly(!compose);
    m_subject->setReadOnly(!compose);
    m_body->setReadOnly(!compose);
    m_to->setObjectName(QStringLiteral("txtTo"));
    m_subject->setObjectName(QStringLiteral("txtSubject"));
    m_body->setObjectName(QStringLiteral("txtBody"));

    // textEdited fires only for user input, so refresh's setText is not echoed back. QTextEdit has
    // no such signal, which is why bodyEdited checks m_updating instead.
    connect(m_to, &QLineEdit::textEdited, this, [this](const QString &text) { m_host.setTo(m_id, text); });
    connect(m_subject, &QLineEdit::textEdited, this, [this](const QString &text) { m_host.setSubject(m_id, text); });
    connect(m_body, &QTextEdit::textChanged, this, &frmMessage::bodyEdited);
    // Drawn once the event that changed the message is done, so that a
    // plug-in's call is answered before a long body is laid out.
    connect(&host, &OutlookExpressHost::windowChanged, this, [this](qint32 changed) {
        // Several windowChanged signals in one pass of the event loop produce a single refresh.
        if (changed == m_id && !m_refreshPending) {
            m_refreshPending = true;
            QTimer::singleShot(0, this, [this] {
                m_refreshPending = false;
                refresh();
            });
        }
    });
    connect(&host, &OutlookExpressHost::toolbarChanged, this, &frmMessage::rebuildToolbar);
    connect(&host, &OutlookExpressHost::windowClosed, this, [this](qint32 closed) {
        if (closed == m_id) {
            // The flag is set before close so that closeEvent does not report the close back to
            // the host.
            m_closedByHost = true;
            close();
        }
    });
    rebuildToolbar();
    refresh();
}

void frmMessage::closeEvent(QCloseEvent *event)
{
    // A close started by the user is reported to the host here.
    if (!m_closedByHost)
        m_host.closeWindow(m_id);
    event->accept();
}

void frmMessage::bodyEdited()
{
    if (m_updating)
        return;
    // What the user writes becomes the message's HTML, as the editor renders it.
    m_shownHtml = m_body->toHtml();
    m_host.setBody(m_id, m_shownHtml);
}

void frmMessage::refresh()
{
    const OutlookExpressHost::Window *window = m_host.window(m_id);
    if (!window)
        return;
    m_updating = true;
    // Fields are only set when they differ, so an unchanged field keeps its cursor position.
    if (m_to->text() != window->to)
        m_to->setText(window->to);
    if (m_subject->text() != window->subject)
        m_subject->setText(window->subject);
    // The comparison uses the last HTML shown rather than the editor's toHtml, because toHtml of a
    // body set by a plug-in generally differs from the text that was set.
    if (window->html != m_shownHtml) {
        m_shownHtml = window->html;
        m_body->setHtml(window->html);
    }
    m_updating = false;
    const bool compose = window->style == OutlookExpressHost::kStyleNewMessage;
    setWindowTitle(window->subject.isEmpty() ? (compose ? tr("New Message") : tr("(no subject)")) : window->subject);
    m_note->setText(window->note);
    m_note->setVisible(!window->note.isEmpty());
    // The Send action is found by its object name; read windows have no such action.
    for (QAction *action : m_toolbar->actions()) {
        if (action->objectName() == QLatin1String("cmdSend"))
            action->setEnabled(!window->sending);
    }
}

void frmMessage::rebuildToolbar()
{
    // The toolbar is cleared and rebuilt in full on every toolbarChanged signal.
    m_toolbar->clear();
    const OutlookExpressHost::Window *window = m_host.window(m_id);
    if (window && window->style == OutlookExpressHost::kStyleNewMessage) {
        QAction *send = m_toolbar->addAction(tr("Send"), this, [this] { m_host.send(m_id); });
        send->setObjectName(QStringLiteral("cmdSend"));
        send->setEnabled(!window->sending);
        m_toolbar->addSeparator();
    }
    m_toolbar->setToolButtonStyle(m_host.largeButtons() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    for (const OutlookExpressHost::Button &button : m_host.visibleButtons()) {
        // The id is copied so that the lambda captures a value, not the loop variable.
        const quint32 buttonId = button.id;
        QIcon icon(QPixmap::fromImage(button.bitmap));
        if (!button.hotBitmap.isNull())
            icon.addPixmap(QPixmap::fromImage(button.hotBitmap), QIcon::Active);
        QAction *action = m_toolbar->addAction(icon, button.caption, this,
                                               [this, buttonId] { m_host.clickButton(m_id, buttonId); });
        action->setObjectName(QStringLiteral("pluginButton"));
    }
}
