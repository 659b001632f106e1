#pragma once

#include "ComEvent.h"
#include "ComObject.h"

#include <QString>
#include <QVariant>

// Outlook's object model as the add-in sees it: exactly the members it (and
// the safe mail item library working for it) uses. Outlook itself implements
// these; on this platform the simulated Outlook host does. Collections count
// from 1, as Outlook's do. Failed calls raise ComError.
namespace Outlook {

class IApplication;
class ICommandBar;
class ICommandBarButton;
class ICommandBarControl;
class ICommandBarControls;
class ICommandBars;
class IExplorer;
class IInspector;
class IInspectors;
class IMailItem;
class INameSpace;

// Constants of the object model that the add-in passes or reads.
enum OlObjectClass : int { olAppointment = 26, olContact = 40, olMail = 43 };
enum OlBodyFormat : int { olFormatUnspecified = 0, olFormatPlain = 1, olFormatHTML = 2, olFormatRichText = 3 };
enum MsoControlType : int { msoControlButton = 1 };
enum MsoBarPosition : int { msoBarLeft = 0, msoBarTop = 1 };
enum MsoBarProtection : int { msoBarNoProtection = 0, msoBarNoMove = 4 };
enum MsoButtonStyle : int { msoButtonIcon = 1, msoButtonCaption = 2, msoButtonIconAndCaption = 3 };
// The message window's own "Attach File" command.
constexpr int kAttachFileControlId = 1079;

class IApplication : public ComObject
{
public:
    static constexpr std::string_view IID = "Outlook._Application";
    virtual QString Version() = 0;
    virtual QString ProductCode() = 0;
    virtual std::shared_ptr<INameSpace> GetNamespace(const QString &Type) = 0;
    virtual std::shared_ptr<IExplorer> ActiveExplorer() = 0;
    virtual std::shared_ptr<IInspectors> Inspectors() = 0;
    virtual std::shared_ptr<IInspector> ActiveInspector() = 0;
};

class INameSpace : public ComObject
{
public:
    static constexpr std::string_view IID = "Outlook._NameSpace";
    virtual QString Type() = 0;
};

class IExplorer : public ComObject
{
public:
    static constexpr std::string_view IID = "Outlook._Explorer";
    // Raised when the main window closes.
    virtual ComEvent<> &Close() = 0;
};

class IInspectors : public ComObject
{
public:
    static constexpr std::string_view IID = "Outlook._Inspectors";
    virtual int Count() = 0;
    virtual std::shared_ptr<IInspector> Item(int Index) = 0;
    // Raised for each new message window, before it is shown.
    virtual ComEvent<std::shared_ptr<IInspector>> &NewInspector() = 0;
};

class IInspector : public ComObject
{
public:
    static constexpr std::string_view IID = "Outlook._Inspector";
    // The item shown: a mail item, contact, appointment... (ask with comCast).
    virtual ComPtr CurrentItem() = 0;
    virtual std::shared_ptr<ICommandBars> CommandBars() = 0;
    virtual ComEvent<> &Activate() = 0;
};

class ICommandBars : public ComObject
{
public:
    static constexpr std::string_view IID = "Office._CommandBars";
    virtual std::shared_ptr<ICommandBar> Add(const QString &Name, int Position, bool MenuBar, bool Temporary) = 0;
    // The first control matching every given criterion (0 or an empty tag:
    // any; `visibleOnly`: only visible ones), or nullptr.
    virtual std::shared_ptr<ICommandBarControl> FindControl(int Type, int Id, const QString &Tag, bool visibleOnly) = 0;
    virtual int Count() = 0;
    virtual std::shared_ptr<ICommandBar> Item(int Index) = 0;
};

class ICommandBar : public ComObject
{
public:
    static constexpr std::string_view IID = "Office.CommandBar";
    virtual QString Name() = 0;
    virtual std::shared_ptr<ICommandBarControls> Controls() = 0;
    virtual bool Enabled() = 0;
    virtual void setEnabled(bool value) = 0;
    virtual bool Visible() = 0;
    virtual void setVisible(bool value) = 0;
    virtual int Protection() = 0;
    virtual void setProtection(int value) = 0;
    // Position among the window's bars; raises once the bar was deleted.
    virtual int Index() = 0;
    virtual void Delete() = 0;
};

class ICommandBarControls : public ComObject
{
public:
    static constexpr std::string_view IID = "Office.CommandBarControls";
    virtual std::shared_ptr<ICommandBarControl> Add(int Type, int Id, const QVariant &Parameter, int Before,
                                                    bool Temporary) = 0;
    virtual int Count() = 0;
    virtual std::shared_ptr<ICommandBarControl> Item(int Index) = 0;
};

class ICommandBarControl : public ComObject
{
public:
    static constexpr std::string_view IID = "Office.CommandBarControl";
    virtual int Id() = 0;
    virtual int Type() = 0;
    virtual QString Caption() = 0;
    virtual void setCaption(const QString &value) = 0;
    virtual QString Tag() = 0;
    virtual void setTag(const QString &value) = 0;
    virtual bool Enabled() = 0;
    virtual void setEnabled(bool value) = 0;
    virtual bool Visible() = 0;
    virtual void setVisible(bool value) = 0;
    // The bar that holds the control.
    virtual std::shared_ptr<ICommandBar> Parent() = 0;
};

class ICommandBarButton : public ICommandBarControl
{
public:
    static constexpr std::string_view IID = "Office._CommandBarButton";
    virtual int Style() = 0;
    virtual void setStyle(int value) = 0;
    // Takes the button's face from the picture on the clipboard.
    virtual void PasteFace() = 0;
    // (the button, CancelDefault)
    virtual ComEvent<std::shared_ptr<ICommandBarButton>, bool &> &Click() = 0;
};

class IRecipient : public ComObject
{
public:
    static constexpr std::string_view IID = "Outlook.Recipient";
    virtual QString Name() = 0;
    // The resolved e-mail address.
    virtual QString Address() = 0;
};

class IRecipients : public ComObject
{
public:
    static constexpr std::string_view IID = "Outlook.Recipients";
    virtual int Count() = 0;
    virtual std::shared_ptr<IRecipient> Item(int Index) = 0;
};

class IAttachments : public ComObject
{
public:
    static constexpr std::string_view IID = "Outlook.Attachments";
    virtual int Count() = 0;
};

class IMailItem : public ComObject
{
public:
    static constexpr std::string_view IID = "Outlook._MailItem";
    virtual int Class() = 0;
    virtual bool Sent() = 0;
    virtual QString Mileage() = 0;
    virtual void setMileage(const QString &value) = 0;
    virtual void Save() = 0;

    // Read and written for the add-in by the safe mail item library.
    virtual QString Subject() = 0;
    virtual std::shared_ptr<IRecipients> Recipients() = 0;
    virtual QString Body() = 0;
    virtual void setBody(const QString &value) = 0;
    virtual QString HTMLBody() = 0;
    virtual void setHTMLBody(const QString &value) = 0;
    virtual int BodyFormat() = 0;
    virtual void setBodyFormat(int value) = 0;
    virtual std::shared_ptr<IAttachments> Attachments() = 0;

    // (Cancel): a handler that sets Cancel keeps the message from leaving.
    virtual ComEvent<bool &> &Send() = 0;
    // (Cancel)
    virtual ComEvent<bool &> &Close() = 0;
};

} // namespace Outlook
