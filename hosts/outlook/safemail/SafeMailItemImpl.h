/*
 * Declares the safe mail item. setItem keeps both the object as given and its mail interface. Item
 * returns the object as given, and every other member forwards through item(), which throws while
 * none is set.
 */
#pragma once

#include "SafeMailItem.h"

// The simulated vendor library's safe mail item: every member goes to the
// wrapped Outlook mail item.
class SafeMailItemImpl : public ISafeMailItem
{
public:
    void *QueryInterface(std::string_view iid) override { return comQuery<ISafeMailItem>(this, iid); }
    void setItem(const ComPtr &item) override;
    // Returns null, without throwing, when no item has been set.
    ComPtr Item() override { return m_object; }
    QString Subject() override { return item()->Subject(); }
    std::shared_ptr<Outlook::IRecipients> Recipients() override { return item()->Recipients(); }
    QString Body() override { return item()->Body(); }
    void setBody(const QString &value) override { item()->setBody(value); }
    QString HTMLBody() override { return item()->HTMLBody(); }
    void setHTMLBody(const QString &value) override { item()->setHTMLBody(value); }
    int BodyFormat() override { return item()->BodyFormat(); }
    void setBodyFormat(int value) override { item()->setBodyFormat(value); }
    std::shared_ptr<Outlook::IAttachments> Attachments() override { return item()->Attachments(); }
    void Save() override { item()->Save(); }

private:
    std::shared_ptr<Outlook::IMailItem> item() const;

    // setItem throws before assigning either field, so a rejected item leaves both fields as they
    // were.
    ComPtr m_object;
    std::shared_ptr<Outlook::IMailItem> m_item;
};
