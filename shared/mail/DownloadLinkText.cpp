/*
 * Builds the download-link texts from fixed pieces: a sentence naming the attachment count, the
 * link and a 60-hyphen separator, joined with CR LF for plain text, or turned into <br /> inside a
 * styled div for HTML.
 */
#include "DownloadLinkText.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString number(int attachments)
{
    return QString::number(attachments);
}

QString plural(int attachments)
{
    // Only counts above 1 take "s", so 0 reads "0 attachment".
    return attachments > 1 ? QStringLiteral("s") : QString();
}

} // namespace

const QString &DownloadLinkText::styleAttribute()
{
    static const QString style = QStringLiteral("style=\"font-family: arial, helvetica, verdana; font-size: 10pt;\"");
    return style;
}

const QString &DownloadLinkText::separator()
{
    static const QString line(60, QLatin1Char('-'));
    return line;
}

QString DownloadLinkText::link(const QString &downloadUrlPrefix, const QString &emailId)
{
    return downloadUrlPrefix + emailId;
}

QString DownloadLinkText::senderLine(const QString &username, int attachments, const QString &link,
                                     const QString &body)
{
    return username + QStringLiteral(" has sent you ") + number(attachments) + QStringLiteral(" attachment")
           + plural(attachments) + QStringLiteral(":") + kCrLf + link + kCrLf + kCrLf + separator() + kCrLf + kCrLf
           + body;
}

QString DownloadLinkText::sentence(int attachments, bool extra)
{
    // sentence(1, false) gives "There is 1 attachment linked to this e-mail:" and sentence(3,
    // true) gives "There are 3 extra attachments linked to this e-mail:", each ending in CR LF.
    return QStringLiteral("There") + (attachments == 1 ? QStringLiteral(" is 1") : QStringLiteral(" are ") + number(attachments))
           + (extra ? QStringLiteral(" extra") : QString()) + QStringLiteral(" attachment") + plural(attachments)
           + QStringLiteral(" linked to this e-mail:") + kCrLf;
}

QString DownloadLinkText::plainBlock(int attachments, bool extra, const QString &link)
{
    return sentence(attachments, extra) + link + kCrLf + kCrLf + separator() + kCrLf + kCrLf;
}

QString DownloadLinkText::htmlBlock(int attachments, bool extra, const QString &link, bool outlookExpress)
{
    QString block = QStringLiteral("<div ") + styleAttribute() + QStringLiteral(">");
    // Copies the shared sentence before replace, which turns its trailing CR LF into <br />.
    block += QString(sentence(attachments, extra)).replace(kCrLf, QStringLiteral("<br />"));
    block += kCrLf + QStringLiteral("<a href=\"") + link + QStringLiteral("\">") + link
             + QStringLiteral("</a><br /><br />");
    // Outlook Express gets blank lines in the HTML source around the separator.
    if (outlookExpress)
        block += kCrLf + kCrLf;
    block += separator() + QStringLiteral("<br /><br /></div>");
    if (outlookExpress)
        block += kCrLf;
    return block;
}

QString DownloadLinkText::htmlPageOpening()
{
    return QStringLiteral("<html><body ") + styleAttribute() + QStringLiteral(">");
}

QString DownloadLinkText::htmlPageClosing()
{
    return QStringLiteral("</body></html>");
}
