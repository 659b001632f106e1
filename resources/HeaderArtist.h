#pragma once

#include <QImage>

// Draws the header pictures of the attachment chooser and of Kestrun's compose
// and outbox windows in the colours of the dialogs' banner.
class HeaderArtist
{
public:
    enum class Button { Send, Attachment, Cancel };
    // The outbox's header buttons, in the window's order.
    enum class OutboxButton { Create, Receive, SendingStatus, Cancel, Settings };
    enum class Face { Normal, Hover, Disabled };
    // The outbox's left pane: each entry is a symbol and a label picture.
    enum class PaneEntry { Outbox, SentItems, ReceivedItems };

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

    // The outbox window's header strip (its buttons stand on the plain left
    // part) and its right end.
    static QImage outboxHeaderLeft();
    static QImage outboxHeaderRight() { return composeHeaderRight(); }
    // An outbox header button: the symbol at the top, room for the label
    // that the window writes beneath it.
    static QImage outboxButton(OutboxButton button, Face face);
    static int outboxButtonWidth(OutboxButton button);
    // A left-pane entry's symbol and its label, normal or under the pointer.
    static QImage paneSymbol(PaneEntry entry, bool hover);
    static QImage paneLabel(PaneEntry entry, bool hover);
    // The pane's own colour, for the window to fill around the pictures.
    static QColor paneColour();
};
