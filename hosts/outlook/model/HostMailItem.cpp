/*
 * Implements a mail item. It holds text fields, a plain body and an HTML body with the current
 * format, attachment paths and the sent state. Setters of the body and attachments refuse changes
 * once the message is marked sent. toJson and fromJson carry the stored fields, but not the save
 * count or the onSave callback.
 */
#include "HostMailItem.h"

#include "HostAttachments.h"
#include "HostRecipients.h"

#include <QJsonArray>
#include <QTextDocumentFragment>

HostMailItem::HostMailItem(int majorVersion)
    : m_majorVersion(majorVersion)
{
}

void *HostMailItem::QueryInterface(std::string_view iid)
{
    return comQuery<Outlook::IMailItem>(this, iid);
}

std::shared_ptr<HostMailItem> HostMailItem::from(const ComPtr &item)
{
    // Every mail item of this host is one of ours.
    return std::static_pointer_cast<HostMailItem>(comCast<Outlook::IMailItem>(item));
}

void HostMailItem::checkEditable() const
{
    if (m_sent)
        throw ComError(ComError::OperationFailed, QStringLiteral("MailItem"),
                       QStringLiteral("The message has been sent and cannot be changed."));
}

void HostMailItem::setMileage(const QString &value)
{
    m_mileage = value;
}

void HostMailItem::Save()
{
    // Every call is counted, but onSave runs only while unsent and only when a callback is set; an
    // item from fromJson has none.
    ++m_saves;
    if (onSave && !m_sent)
        onSave();
}

std::shared_ptr<Outlook::IRecipients> HostMailItem::Recipients()
{
    // Built from the To and Cc text on each call, so later edits are not reflected in an earlier
    // object.
    return std::make_shared<HostRecipients>(QStringList{m_to, m_cc});
}

QString HostMailItem::Body()
{
    if (m_format == Outlook::olFormatHTML)
        return m_html.isEmpty() ? QString() : QTextDocumentFragment::fromHtml(m_html).toPlainText();
    return m_body;
}

void HostMailItem::setBody(const QString &value)
{
    checkEditable();
    // Writing the plain text makes the message a plain one.
    m_body = value;
    m_html.clear();
    m_format = Outlook::olFormatPlain;
}

void HostMailItem::setHTMLBody(const QString &value)
{
    checkEditable();
    m_html = value;
    // Under major version 11 the format is left as it was, so a plain message keeps returning its
    // old plain Body after setting HTMLBody.
    if (m_majorVersion != 11)
        m_format = Outlook::olFormatHTML;
}

void HostMailItem::setBodyFormat(int value)
{
    checkEditable();
    if (value != Outlook::olFormatPlain && value != Outlook::olFormatHTML)
        throw ComError(ComError::OperationFailed, QStringLiteral("MailItem.BodyFormat"),
                       QStringLiteral("This format is not supported."));
    if (value == m_format)
        return;
    // Switching to HTML with no HTML body wraps the escaped plain text, so "a<b" becomes
    // "<html><body><pre>a&lt;b</pre></body></html>".
    if (value == Outlook::olFormatHTML && m_html.isEmpty() && !m_body.isEmpty())
        m_html = QStringLiteral("<html><body><pre>") + m_body.toHtmlEscaped() + QStringLiteral("</pre></body></html>");
    if (value == Outlook::olFormatPlain) {
        // Body() runs while the format is still HTML, so it returns the text derived from the
        // HTML; this is why m_format changes only at the end.
        m_body = Body();
        m_html.clear();
    }
    m_format = value;
}

std::shared_ptr<Outlook::IAttachments> HostMailItem::Attachments()
{
    // Returns a count fixed at the time of the call.
    return std::make_shared<HostAttachments>(static_cast<int>(m_attachments.size()));
}

void HostMailItem::addAttachment(const QString &path)
{
    checkEditable();
    m_attachments.append(path);
}

bool HostMailItem::raiseSend()
{
    bool cancel = false;
    m_send.raise(cancel);
    // A handler that sets cancel to true stops the send.
    return !cancel;
}

bool HostMailItem::raiseClose()
{
    bool cancel = false;
    m_close.raise(cancel);
    return !cancel;
}

void HostMailItem::markSent(const QDateTime &when)
{
    // Not guarded by checkEditable, so the sent state can be set again with a new time.
    m_sent = true;
    m_sentOn = when;
}

QJsonObject HostMailItem::toJson() const
{
    return {{QStringLiteral("to"), m_to},
            {QStringLiteral("cc"), m_cc},
            {QStringLiteral("subject"), m_subject},
            {QStringLiteral("format"), m_format},
            {QStringLiteral("body"), m_body},
            {QStringLiteral("html"), m_html},
            {QStringLiteral("mileage"), m_mileage},
            {QStringLiteral("attachments"), QJsonArray::fromStringList(m_attachments)},
            {QStringLiteral("sent"), m_sent},
            {QStringLiteral("sentOn"), m_sentOn.toString(Qt::ISODate)}};
}

std::shared_ptr<HostMailItem> HostMailItem::fromJson(const QJsonObject &json, int majorVersion)
{
    auto item = std::make_shared<HostMailItem>(majorVersion);
    item->m_to = json.value(QStringLiteral("to")).toString();
    item->m_cc = json.value(QStringLiteral("cc")).toString();
    item->m_subject = json.value(QStringLiteral("subject")).toString();
    // A missing format gives plain, and any value other than HTML is stored as plain.
    const int format = json.value(QStringLiteral("format")).toInt(Outlook::olFormatPlain);
    item->m_format = format == Outlook::olFormatHTML ? Outlook::olFormatHTML : Outlook::olFormatPlain;
    item->m_body = json.value(QStringLiteral("body")).toString();
    item->m_html = json.value(QStringLiteral("html")).toString();
    item->m_mileage = json.value(QStringLiteral("mileage")).toString();
    for (const QJsonValue &path : json.value(QStringLiteral("attachments")).toArray())
        item->m_attachments.append(path.toString());
    item->m_sent = json.value(QStringLiteral("sent")).toBool();
    // A missing or unreadable "sentOn" gives an invalid date.
    item->m_sentOn = QDateTime::fromString(json.value(QStringLiteral("sentOn")).toString(), Qt::ISODate);
    return item;
}
