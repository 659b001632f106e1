#pragma once

#include <QImage>

// Draws the agent's pictures: the idle tray icon, the thirteen frames of the
// sending animation, the failure icon and the dialogs' header banner. The
// build writes them into recources/ beside each program.
class IconArtist
{
public:
    static constexpr int kFrames = 13;

    static QImage idle(int size);
    // Frame 1 to 13: the envelope leaves while a ring fills.
    static QImage sending(int frame, int size);
    static QImage failed(int size);
    static QImage banner();

    // An .ico file holding one 32-bit image per size.
    static QByteArray icoFile(const QList<QImage> &images);
};
