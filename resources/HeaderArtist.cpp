#include "HeaderArtist.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// The banner's own edge colours, so the strip and the banner read as one.
const QColor kBannerLeft(0x16, 0x3f, 0x86);
const QColor kBannerRight(0x3a, 0x86, 0xd6);

// The banner, 497 pixels wide, centred on `rect`: beside it the strip keeps
// the banner's edge colours, so no seam shows where the banner ends.
void fillBannerGradient(QPainter &p, const QRect &rect)
{
    const int bannerLeft = rect.left() + (rect.width() - 497) / 2;
    QLinearGradient background(bannerLeft, 0, bannerLeft + 497, 0);
    background.setColorAt(0, kBannerLeft);
    background.setColorAt(1, kBannerRight);
    p.fillRect(rect, background);
    // A thin lighter line along the bottom edge separates the strip from the dialog.
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), QColor(0x9c, 0xc2, 0xee));
}

} // namespace

QImage HeaderArtist::chooserHeader()
{
    QImage image(540, 72, QImage::Format_RGB32);
    QPainter p(&image);
    fillBannerGradient(p, image.rect());
    return image;
}
