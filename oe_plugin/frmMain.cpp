/*
 * Drives the plug-in. Form_Load claims the single instance, writes the autostart entry, loads the
 * hook library and creates the init object, then waits. Each Outlook Express start rebuilds the
 * root, button and toolbar, and each new-message window gets an OEMailProcessor in m_processors. A
 * button click opens the chooser on that window's processor, and Send hands the window's message
 * to it, holding the send back on failure. Form_Unload and the shutdown event tear the objects
 * down before the library goes.
 */
#include "frmMain.h"

#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "AttachmentChooser.h"
#include "CommandChannel.h"
#include "MessageBoxService.h"
#include "OEMailProcessor.h"
#include "OEXButton.h"
#include "OEXInit.h"
#include "OEXMessage.h"
#include "OEXRoot.h"
#include "OEXToolbar.h"
#include "basWindowsStartUp.h"

namespace {

QString describe(const AppError &error)
{
    // Example: description "x", source "OEXRoot.Create" and number 31005 give "x (OEXRoot.Create,
    // 31005)".
    return QStringLiteral("%1 (%2, %3)").arg(error.description(), error.source()).arg(error.number());
}

} // namespace

frmMain::frmMain(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes,
                 AttachmentChooser &chooser, const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_log(log)
    , m_messageBoxes(messageBoxes)
    , m_chooser(chooser)
    , m_programFolder(programFolder)
    , m_instance(new CommandChannel(QString::fromLatin1(kTitle), this))
{
    resetProcessors();
}

frmMain::~frmMain()
{
    Form_Unload();
}

QString frmMain::hookLibraryPath() const
{
    // OEHOOK_LIBRARY_FILE is a string literal joined to "/" at compile time.
    return m_programFolder + QStringLiteral("/" OEHOOK_LIBRARY_FILE);
}

QString frmMain::buttonBitmapPath() const
{
    return m_programFolder + QStringLiteral("/recources/button01.bmp");
}

void frmMain::resetProcessors()
{
    // One null slot rather than an empty list: objOE_OnNewMsgWnd fills slot 0 before it appends.
    m_processors = {nullptr};
}

void frmMain::setLabel1(const QString &text)
{
    m_label1 = text;
    m_log.AddMessage(QStringLiteral("Tessick: Label1 = %1").arg(text));
}

frmMain::Start frmMain::Form_Load()
{
    m_settings.RefreshSettings();
    // A second Tessick leaves the autostart entry and the hook alone.
    if (!m_instance->claim()) {
        m_log.AddMessage(QStringLiteral("Tessick is running already: this one ends"));
        return Start::SecondInstance;
    }
    registerStartWithWindows();

    if (!m_hook.load(hookLibraryPath())) {
        m_log.AddMessage(QStringLiteral("Tessick: cannot load %1: %2").arg(hookLibraryPath(), m_hook.errorString()));
        m_messageBoxes.show(QStringLiteral("Can't load OEHook libary"), MessageBoxService::Buttons::Ok,
                            MessageBoxService::Icon::Critical);
        return Start::NoHookLibrary;
    }
    try {
        objOEinit = std::make_unique<OEXInit>(m_hook);
    } catch (const AppError &error) {
        m_log.AddMessage(QStringLiteral("Tessick: the hook library does not start: ") + describe(error));
        m_messageBoxes.show(QStringLiteral("Can't load OEHook libary"), MessageBoxService::Buttons::Ok,
                            MessageBoxService::Icon::Critical);
        // Unloaded again so that a failed start does not leave the library loaded.
        m_hook.unload();
        return Start::NoHookLibrary;
    }
    connect(objOEinit.get(), &OEXInit::OnInitOEX, this, &frmMain::objOEinit_OnInitOEX);
    connect(objOEinit.get(), &OEXInit::OnShutdownOEX, this, &frmMain::objOEinit_OnShutdownOEX);
    // The form starts with no root object and no processors until Outlook Express reports its
    // start.
    objOE.reset();
    resetProcessors();
    m_log.AddMessage(QStringLiteral("Tessick: waiting for Outlook Express"));
    return Start::Running;
}

void frmMain::Form_Unload()
{
    // The wrappers' destructors call the library's release functions, so they all go before
    // unload, and the init object outlives the root made from its handle.
    releaseOutlookExpress();
    resetProcessors();
    objOEinit.reset();
    m_hook.unload();
}

void frmMain::registerStartWithWindows()
{
    const QString name = QString::fromLatin1(kTitle);
    // An existing entry, whatever it holds, is left as it is.
    if (!basWindowsStartUp::ReadRunEntry(name).isEmpty())
        return;
    QString program = m_programFolder + QLatin1Char('/') + name;
    // The autostart file splits its command at blanks.
    if (program.contains(QLatin1Char(' ')))
        program = QLatin1Char('"') + program + QLatin1Char('"');
    basWindowsStartUp::WriteRunEntry(name, program);
}

void frmMain::releaseOutlookExpress()
{
    // Released in the reverse of the order in which objOEinit_OnInitOEX makes them.
    objLargeAttachmentButton.reset();
    m_toolbar.reset();
    objOE.reset();
}

void frmMain::objOEinit_OnInitOEX()
{
    // Processors of a previous run are dropped before the new root is made.
    resetProcessors();
    try {
        // What a previous run left (its end may not have been told) goes first.
        releaseOutlookExpress();
        objOE = std::make_unique<OEXRoot>(m_hook, *objOEinit);
        connect(objOE.get(), &OEXRoot::OnNewMsgWnd, this, &frmMain::objOE_OnNewMsgWnd);
        // The connection is direct, so the handler has run and set holdBack before sendRaised
        // reads the flag.
        connect(objOE.get(), &OEXRoot::OnSendButtonMsgWndClicked, this, &frmMain::objOE_OnSendButtonMsgWndClicked,
                Qt::DirectConnection);
        objLargeAttachmentButton = std::make_unique<OEXButton>(m_hook, *objOE);
        connect(objLargeAttachmentButton.get(), &OEXButton::OnMsgWndClick, this,
                &frmMain::objLargeAttachmentButton_OnMsgWndClick);
        m_toolbar = objOE->msgWndToolbar(OEHOOK_MSGWND_TOOLBAR);
        // The toolbar is shown with small buttons; its id then places the button on it.
        m_toolbar->setShown(true);
        m_toolbar->setLargeButtons(false);
        const qint32 toolbarId = m_toolbar->id();
        objLargeAttachmentButton->Create(toolbarId, QString::fromLatin1(kButtonCaption), buttonBitmapPath(),
                                         buttonBitmapPath());
        // The label changes only when every step has succeeded; on failure only the log tells.
        setLabel1(QString::fromLatin1(kLoaded));
    } catch (const AppError &error) {
        m_log.AddMessage(QStringLiteral("Tessick: attaching to Outlook Express failed: ") + describe(error));
    }
}

void frmMain::objOEinit_OnShutdownOEX()
{
    releaseOutlookExpress();
    resetProcessors();
    m_chooser.close();
    setLabel1(QString::fromLatin1(kNotLoaded));
}

void frmMain::objOE_OnNewMsgWnd(qint32 msgWndId)
{
    if (!objOE)
        return;
    try {
        // The message wrapper is a temporary, released as soon as the style has been read.
        const qint32 style = objOE->message(msgWndId)->StyleValue();
        // Only windows in which a new message is written get a processor; all other windows are
        // passed by.
        if (style != OEHOOK_STYLE_NEW_MESSAGE)
            return;
        auto processor = std::make_shared<OEMailProcessor>(m_settings, m_log, m_messageBoxes);
        processor->setMessageWindowId(msgWndId);
        processor->setProcessStarter(m_starter);
        // Example: the first window, id 5, fills the null slot 0 to give [p5]; the next, id 7, is
        // appended to give [p5, p7].
        if (!m_processors.first())
            m_processors.first() = processor;
        else
            m_processors.append(processor);
        m_log.AddMessage(QStringLiteral("Tessick: message window %1 served, e-mail %2")
                             .arg(msgWndId)
                             .arg(processor->GetEmail()->get_ID()));
    } catch (const AppError &error) {
        m_log.AddMessage(QStringLiteral("Tessick: new message window %1: ").arg(msgWndId) + describe(error));
    }
}

std::shared_ptr<OEMailProcessor> frmMain::findProcessor(qint32 msgWndId) const
{
    // Scans every slot and keeps the last match: in [p5, p7, p5'] id 5 finds p5'; null slots are
    // skipped.
    std::shared_ptr<OEMailProcessor> found;
    for (const auto &processor : m_processors) {
        if (processor && processor->getMessageWindowId() == msgWndId)
            found = processor;
    }
    return found;
}

void frmMain::objLargeAttachmentButton_OnMsgWndClick(qint32 msgWndId)
{
    const auto processor = findProcessor(msgWndId);
    // A window without a processor of its own must not borrow another's files.
    if (!processor) {
        m_log.AddMessage(QStringLiteral("Tessick: button clicked in message window %1, which has no mail "
                                        "processor: ignored")
                             .arg(msgWndId));
        return;
    }
    m_log.AddMessage(QStringLiteral("Tessick: chooser opened for message window %1, e-mail %2")
                         .arg(msgWndId)
                         .arg(processor->GetEmail()->get_ID()));
    m_chooser.open(processor);
}

void frmMain::objOE_OnSendButtonMsgWndClicked(qint32 msgWndId, bool *holdBack)
{
    // Without a root object the send goes ahead untouched, and holdBack keeps the value sendRaised
    // gave it.
    if (!objOE)
        return;
    const auto processor = findProcessor(msgWndId);
    if (!processor) {
        m_log.AddMessage(QStringLiteral("Tessick: Send in message window %1, which has no mail processor: "
                                        "the message leaves unchanged")
                             .arg(msgWndId));
        return;
    }
    try {
        // The wrapper lives to the end of the try block, so on failure it is released before the
        // catch runs.
        std::unique_ptr<OEXMessage> message = objOE->message(msgWndId);
        const OEMailProcessor::Outcome outcome = processor->PrepareSendEmail(*message);
        m_log.AddMessage(QStringLiteral("Tessick: Send in message window %1: %2")
                             .arg(msgWndId)
                             .arg(outcome == OEMailProcessor::Outcome::Queued
                                      ? QStringLiteral("e-mail %1 queued").arg(processor->GetEmail()->get_ID())
                                      : QStringLiteral("no files or no recipients, the message leaves unchanged")));
    } catch (const AppError &error) {
        // Sent now, the message would carry a link to files that never reach
        // the server: it stays in its window, its text as it was.
        *holdBack = true;
        m_log.AddMessage(QStringLiteral("Tessick: Send in message window %1 held back: ").arg(msgWndId)
                         + describe(error));
        // Tells the user that the message is unsent and unchanged; the error's description follows
        // the blank lines.
        m_messageBoxes.show(QStringLiteral("The files of this message could not be handed over for sending, so the "
                                           "message has not been sent and its text is as before. Please try "
                                           "again.\r\n\r\n")
                                + error.description(),
                            MessageBoxService::Buttons::Ok, MessageBoxService::Icon::Exclamation,
                            QStringLiteral("Porvalo attachments"));
    }
}
