#pragma once

#include "OutlookObjectModel.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <functional>

// One e-mail message of the simulated Outlook. The body is kept the way the
// message is written: plain text, or HTML (the plain text is then derived
// from it). An HTML body set on a plain message of Outlook 11 does not make
// the message HTML by itself: that version needs BodyFormat set as well;
// the other versions switch the format when HTML is set.
class HostMailItem : public Outlook::IMailItem
{
public:
    explicit HostMailItem(int majorVersion);

    void *QueryInterface(std::string_view iid) override;
    // The item as the host's own mail item; nullptr for any other item.
    static std::shared_ptr<HostMailItem> from(const ComPtr &item);

    // IMailItem
    int Class() override { return Outlook::olMail; }
    bool Sent() override { return m_sent; }
    QString Mileage() override { return m_mileage; }
    void setMileage(const QString &value) override;
    void Save() override;
    QString Subject() override { return m_subject; }
    std::shared_ptr<Outlook::IRecipients> Recipients() override;
    QString Body() override;
    void setBody(const QString &value) override;
    QString HTMLBody() override { return m_html; }
    void setHTMLBody(const QString &value) override;
    int BodyFormat() override { return m_format; }
    void setBodyFormat(int value) override;
    std::shared_ptr<Outlook::IAttachments> Attachments() override;
    ComEvent<bool &> &Send() override { return m_send; }
    ComEvent<bool &> &Close() override { return m_close; }

    // The host's own side.
    QString To() const { return m_to; }
    void setTo(const QString &to) { checkEditable(); m_to = to; }
    QString Cc() const { return m_cc; }
    void setCc(const QString &cc) { checkEditable(); m_cc = cc; }
    void setSubject(const QString &subject) { checkEditable(); m_subject = subject; }
    // The user's own attachments (the built-in attach command).
    QStringList attachmentPaths() const { return m_attachments; }
    void addAttachment(const QString &path);
    QDateTime sentOn() const { return m_sentOn; }
    int saveCount() const { return m_saves; }
    int majorVersion() const { return m_majorVersion; }

    // Told on each Save (the host keeps the message in Drafts).
    std::function<void()> onSave;

    // Raises Send; true when no handler cancelled it.
    bool raiseSend();
    // Raises Close; true when no handler cancelled it.
    bool raiseClose();
    void markSent(const QDateTime &when);

    QJsonObject toJson() const;
    // A message read back from Sent Items; missing fields stay empty.
    static std::shared_ptr<HostMailItem> fromJson(const QJsonObject &json, int majorVersion);

private:
    void checkEditable() const;

    int m_majorVersion;
    QString m_to, m_cc, m_subject, m_body, m_html, m_mileage;
    int m_format = Outlook::olFormatHTML;
    QStringList m_attachments;
    bool m_sent = false;
    QDateTime m_sentOn;
    int m_saves = 0;
    ComEvent<bool &> m_send;
    ComEvent<bool &> m_close;
};
