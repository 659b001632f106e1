#pragma once

#include "MailProcessor.h"
#include "OutlookObjectModel.h"

class EmailQueue;
class ISafeMailItem;
class frmAddIn;

// The mail processor of one Outlook message window. It follows the mail item
// and its window through their events: on activation it has the add-in form
// show the button with the current caption; on Send it writes the download
// link into the message, takes subject and recipients and queues the e-mail;
// when the window closes it takes the button away if no other mail window is
// open.
class OutlookMailProcessor : public MailProcessor
{
public:
    OutlookMailProcessor(AppSettings &settings, EmailQueue &sharedQueue, frmAddIn &form);
    ~OutlookMailProcessor() override;

    // Setting the item gives the e-mail a fresh ID.
    void setMailItem(const std::shared_ptr<Outlook::IMailItem> &item);
    std::shared_ptr<Outlook::IMailItem> MailItem() const { return objMailItem; }
    void setInspector(const std::shared_ptr<Outlook::IInspector> &inspector);
    std::shared_ptr<Outlook::IInspector> Inspector() const { return objInspector; }

    // Writes the link text into the message through the safe item.
    void InsertDownloadLinkInMessage();
    // The processor's place in the add-in's list, as written into the item's Mileage.
    void setSlot(int slot) { m_slot = slot; }
    void LogEvent(const QString &message);

private:
    struct BodyState
    {
        QString body, html;
        int format = 0;
    };

    void objInspector_Activate();
    void objMailItem_Send(bool &Cancel);
    void objMailItem_Close(bool &Cancel);
    bool mayBeEdited();
    void restoreBody(const BodyState &state);
    void refuseSend(bool &Cancel, const QString &why);

    int m_slot = -1;
    EmailQueue &m_queue;
    frmAddIn &m_form;
    std::shared_ptr<Outlook::IMailItem> objMailItem;
    std::shared_ptr<Outlook::IInspector> objInspector;
    std::shared_ptr<ISafeMailItem> m_safeItem;
    ComEvent<bool &>::Connection m_send, m_close;
    ComEvent<>::Connection m_activate;
};
