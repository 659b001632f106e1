#pragma once

#include <QImage>

// Draws the header pictures of the attachment chooser and of Kestrun's compose
// window in the colours of the dialogs' banner.
class HeaderArtist
{
public:
    enum class Button { Send, Attachment, Cancel };

    // The strip behind the chooser's banner, as wide as the chooser.
    static QImage chooserHeader();
    // The compose window's header: a long strip that the window cuts to its
    // width (the buttons stand on its plain left part), and its right end,
    // clear but for its edges.
    static QImage composeHeaderLeft();
    static QImage composeHeaderRight();
    // A header button's face, normal or under the pointer; its label is
    // written over it by the window, right of the symbol.
    static QImage composeButton(Button button, bool hover);
};
