#pragma once

#include "OutlookObjectModel.h"

// The vendor's safe mail item ("SafeMailLib.SafeMailItem", created by ProgID):
// a wrapper around an Outlook mail item through which an add-in reads and
// writes subject, recipients and body without Outlook's security prompts.
// What it returns and writes is the wrapped item's own.
class ISafeMailItem : public ComObject
{
public:
    static constexpr std::string_view IID = "SafeMailLib.ISafeMailItem";
    static constexpr const char *kProgId = "SafeMailLib.SafeMailItem";

    // The wrapped item (an Outlook mail item); raises when it is none.
    virtual void setItem(const ComPtr &item) = 0;
    virtual ComPtr Item() = 0;
    virtual QString Subject() = 0;
    virtual std::shared_ptr<Outlook::IRecipients> Recipients() = 0;
    virtual QString Body() = 0;
    virtual void setBody(const QString &value) = 0;
    virtual QString HTMLBody() = 0;
    virtual void setHTMLBody(const QString &value) = 0;
    virtual int BodyFormat() = 0;
    virtual void setBodyFormat(int value) = 0;
    virtual std::shared_ptr<Outlook::IAttachments> Attachments() = 0;
    virtual void Save() = 0;
};
