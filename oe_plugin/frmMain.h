#pragma once

#include "OEHookLibrary.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class AppSettings;
class ApplicationLog;
class AttachmentChooser;
class CommandChannel;
class MessageBoxService;
class OEMailProcessor;
class OEXButton;
class OEXInit;
class OEXRoot;
class OEXToolbar;
class ProcessStarter;

// Tessick's hidden centre. It attaches to every run of Outlook Express through
// the hook library, puts the Porvalo button into the message windows, keeps
// one mail processor per window in which a new message is written, opens the
// chooser for the window whose button was clicked and hands the message to
// its processor on Send.
class frmMain : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Tessick";
    static constexpr const char *kButtonCaption = "Porvalo attachments";
    static constexpr const char *kLoaded = "OE-LOADED";
    static constexpr const char *kNotLoaded = "OE-NOT-LOADED";

    // `programFolder`: where the hook library, the pictures and the program file are.
    frmMain(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes, AttachmentChooser &chooser,
            const QString &programFolder, QObject *parent = nullptr);
    ~frmMain() override;

    enum class Start { Running, SecondInstance, NoHookLibrary };
    Start Form_Load();
    void Form_Unload();

    QString Label1() const { return m_label1; }
    // Slot 0 is empty (null) until the first window is served.
    const QList<std::shared_ptr<OEMailProcessor>> &processors() const { return m_processors; }
    void setProcessStarter(ProcessStarter *starter) { m_starter = starter; }

    QString hookLibraryPath() const;
    QString buttonBitmapPath() const;

private:
    void objOEinit_OnInitOEX();
    void objOEinit_OnShutdownOEX();
    void objOE_OnNewMsgWnd(qint32 msgWndId);
    void objOE_OnSendButtonMsgWndClicked(qint32 msgWndId, bool *holdBack);
    void objLargeAttachmentButton_OnMsgWndClick(qint32 msgWndId);

    void resetProcessors();
    std::shared_ptr<OEMailProcessor> findProcessor(qint32 msgWndId) const;
    void releaseOutlookExpress();
    void setLabel1(const QString &text);
    void registerStartWithWindows();

    AppSettings &m_settings;
    ApplicationLog &m_log;
    MessageBoxService &m_messageBoxes;
    AttachmentChooser &m_chooser;
    QString m_programFolder;
    ProcessStarter *m_starter = nullptr;
    CommandChannel *m_instance;
    OEHookLibrary m_hook;
    std::unique_ptr<OEXInit> objOEinit;
    std::unique_ptr<OEXRoot> objOE;
    std::unique_ptr<OEXToolbar> m_toolbar;
    std::unique_ptr<OEXButton> objLargeAttachmentButton;
    QList<std::shared_ptr<OEMailProcessor>> m_processors;
    QString m_label1;
};
