#pragma once

#include <QString>

// The texts that put the download link into a message, in the three forms the
// front ends use: the sender line of the compose window, the plain-text block
// and the HTML block of Outlook and Outlook Express messages.
class DownloadLinkText
{
public:
    // The link to an e-mail's files: the download URL prefix directly followed by its ID.
    static QString link(const QString &downloadUrlPrefix, const QString &emailId);

    // "<user> has sent you N attachment(s):", the link and the separator, then `body`.
    static QString senderLine(const QString &username, int attachments, const QString &link, const QString &body);
    // "There is 1 / are N [extra] attachment(s) linked to this e-mail:" and CR LF.
    static QString sentence(int attachments, bool extra);
    // The sentence, the link and the separator as plain text, for the top of a message.
    static QString plainBlock(int attachments, bool extra, const QString &link);
    // The same as an HTML block; Outlook Express messages get extra line breaks.
    static QString htmlBlock(int attachments, bool extra, const QString &link, bool outlookExpress);
    // The page wrapped around the block when a message has no HTML of its own.
    static QString htmlPageOpening();
    static QString htmlPageClosing();

    static const QString &styleAttribute();
    static const QString &separator();
};
