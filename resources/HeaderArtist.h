#pragma once

#include <QImage>

// Draws the header pictures of the attachment chooser and of Kestrun's compose
// window in the colours of the dialogs' banner.
class HeaderArtist
{
public:
    // The strip behind the chooser's banner, as wide as the chooser.
    static QImage chooserHeader();
};
