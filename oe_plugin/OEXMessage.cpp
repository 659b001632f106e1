/*
 * Gives one window's message through the hook library. Each getter calls a library function, turns
 * a result other than OEHOOK_OK into AppError through check and converts texts from UTF-8. The
 * message handle is released when the object is destroyed.
 */
#include "OEXMessage.h"

#include "OEHookLibrary.h"

OEXMessage::OEXMessage(const OEHookLibrary &library, oehook_message *message)
    : m_library(library)
    , m_message(message)
{
}

OEXMessage::~OEXMessage()
{
    m_library.api().message_release(m_message);
}

qint32 OEXMessage::StyleValue()
{
    int32_t style = 0;
    m_library.check(m_library.api().message_get_style(m_message, &style), "OEXMessage.StyleValue");
    return style;
}

QString OEXMessage::text(oehook_result (*get)(oehook_message *, oehook_text *), const char *source)
{
    oehook_text out{nullptr, 0};
    // check throws before takeText when the call fails, so a failed call leaves no text to take.
    m_library.check(get(m_message, &out), source);
    return m_library.takeText(out);
}

QString OEXMessage::RecipientText()
{
    return text(m_library.api().message_get_recipients, "OEXMessage.RecipientText");
}

QString OEXMessage::Subject()
{
    return text(m_library.api().message_get_subject, "OEXMessage.Subject");
}

QString OEXMessage::HtmlBody()
{
    return text(m_library.api().message_get_html_body, "OEXMessage.HtmlBody");
}

void OEXMessage::setHtmlBody(const QString &html)
{
    const QByteArray bytes = html.toUtf8();
    m_library.check(m_library.api().message_set_html_body(m_message, bytes.constData(), static_cast<size_t>(bytes.size())),
                    "OEXMessage.setHtmlBody");
}
