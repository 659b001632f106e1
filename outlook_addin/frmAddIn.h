#pragma once

#include "OutlookObjectModel.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class Email;
class MailProcessor;
class MessageBoxService;
class OutlookMailProcessor;

// The add-in's one hidden form per Outlook process: it watches Outlook for
// new message windows, gives each mail window that may still be edited a
// processor, puts the Porvalo button into the window and opens the
// attachment chooser when the button is clicked.
class frmAddIn
{
public:
    static constexpr const char *kBarName = "PorvaloAttachments";
    static constexpr const char *kButtonTag = "PorvaloAttachmentsControl";

    static frmAddIn &instance();

    void InitHandler(const std::shared_ptr<Outlook::IApplication> &oApp, const QString &sProgID);
    void UnInitHandler();
    // Creates the window's bar and button the first time, then refreshes the
    // caption from the e-mail.
    void updateAttachmentsCommandbar(const std::shared_ptr<Outlook::IInspector> &Inspector, Email &email);
    void ShowFileBrowser();
    void LogEvent(const QString &text);
    // Message boxes of the add-in: written to its log, then shown (or, for
    // unattended runs, answered).
    MessageBoxService &MessageBoxes();

    bool loaded() const { return m_loaded; }
    std::shared_ptr<Outlook::IApplication> application() const { return m_application; }
    // The first two characters of Outlook's version read as a number (9 for "9.0.0.2711").
    double outlookVersion();
    // Forgets the button of a window that closes.
    void forgetWindow(const std::shared_ptr<Outlook::IInspector> &inspector);

    // " Porvalo: N files, X.Y MB", with a point as decimal mark in every locale.
    static QString caption(int files, qint64 bytes);
    // The slot a Mileage text names, or -1 when it names none of `slotCount` slots.
    static int slotFromMileage(const QString &mileage, int slotCount);
    // VB's Val: the number at the start of the text, 0 when there is none.
    static double leadingNumber(const QString &text);

    // Opens the attachment chooser for a processor; the shared chooser by default.
    std::function<void(const std::shared_ptr<MailProcessor> &)> openChooser;

private:
    struct WindowButton
    {
        std::weak_ptr<Outlook::IInspector> inspector;
        std::shared_ptr<Outlook::ICommandBarButton> button;
        ComEvent<std::shared_ptr<Outlook::ICommandBarButton>, bool &>::Connection click;
    };

    frmAddIn();
    void moInspectors_NewInspector(const std::shared_ptr<Outlook::IInspector> &Inspector);
    void moActiveExplorer_Close();
    void objAttachmentsInformationButton_Click(bool &CancelDefault);
    void removeLeftovers(const std::shared_ptr<Outlook::ICommandBars> &bars);
    bool createButton(const std::shared_ptr<Outlook::IInspector> &Inspector, WindowButton &entry);
    void pasteFace(const std::shared_ptr<Outlook::ICommandBarButton> &button);
    WindowButton *buttonOf(const std::shared_ptr<Outlook::IInspector> &Inspector);
    void logError(const QString &label, int number, const QString &description, const QString &extra = QString());

    std::shared_ptr<Outlook::IApplication> m_application;
    std::shared_ptr<Outlook::INameSpace> m_namespace;
    std::shared_ptr<Outlook::IExplorer> moActiveExplorer;
    std::shared_ptr<Outlook::IInspectors> moInspectors;
    ComEvent<>::Connection m_explorerClose;
    ComEvent<std::shared_ptr<Outlook::IInspector>>::Connection m_newInspector;
    QList<std::shared_ptr<OutlookMailProcessor>> m_processors;
    QString m_progId;
    std::shared_ptr<Outlook::ICommandBarButton> objAttachmentsInformationButton;
    std::vector<WindowButton> m_buttons;
    bool m_firstRunDone = false;
    std::shared_ptr<Outlook::ICommandBar> m_commandBar;
    bool m_loaded = false;
};
