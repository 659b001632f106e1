#pragma once

#include <QString>

// The message of one Outlook Express message window, as the Outlook Express
// mail processor uses it. Every operation raises AppError when the message
// cannot be reached (the window closed, Outlook Express ended).
class OEMessage
{
public:
    virtual ~OEMessage() = default;

    // 2 for a window in which a new message is written.
    virtual qint32 StyleValue() = 0;
    // The addresses as one text, separated by ",", ";" or ":".
    virtual QString RecipientText() = 0;
    virtual QString Subject() = 0;
    virtual QString HtmlBody() = 0;
    virtual void setHtmlBody(const QString &html) = 0;
};
