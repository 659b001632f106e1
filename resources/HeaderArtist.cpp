#include "HeaderArtist.h"

#include "IconArtist.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// The banner's own edge colours, so the strip and the banner read as one.
const QColor kBannerLeft(0x16, 0x3f, 0x86);
const QColor kBannerRight(0x3a, 0x86, 0xd6);
const QColor kEdgeLine(0x9c, 0xc2, 0xee);

constexpr int kComposeHeaderHeight = 64;
// The compose window's buttons stand on this plain part of its header.
constexpr int kButtonZone = 470;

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
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), kEdgeLine);
}

void drawSendSymbol(QPainter &p, const QRectF &box)
{
    // A paper plane pointing up and right.
    QPainterPath plane;
    plane.moveTo(box.left(), box.center().y() + box.height() * 0.05);
    plane.lineTo(box.right(), box.top());
    plane.lineTo(box.center().x() + box.width() * 0.1, box.bottom());
    plane.lineTo(box.center().x() - box.width() * 0.08, box.center().y() + box.height() * 0.18);
    plane.closeSubpath();
    p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(plane);
    p.setPen(QPen(kBannerLeft, 1.2));
    p.drawLine(QPointF(box.right(), box.top()),
               QPointF(box.center().x() - box.width() * 0.08, box.center().y() + box.height() * 0.18));
}

void drawPaperclip(QPainter &p, const QRectF &box)
{
    const double w = box.width(), h = box.height();
    QPainterPath clip;
    clip.moveTo(box.left() + w * 0.62, box.top() + h * 0.30);
    clip.lineTo(box.left() + w * 0.62, box.top() + h * 0.78);
    clip.arcTo(QRectF(box.left() + w * 0.30, box.top() + h * 0.62, w * 0.32, h * 0.32), 0, -180);
    clip.lineTo(box.left() + w * 0.30, box.top() + h * 0.14);
    clip.arcTo(QRectF(box.left() + w * 0.30, box.top(), w * 0.46, h * 0.28), 180, -180);
    clip.lineTo(box.left() + w * 0.76, box.top() + h * 0.70);
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

void drawCancelSymbol(QPainter &p, const QRectF &box)
{
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    const QRectF cross = box.adjusted(box.width() * 0.32, box.height() * 0.32, -box.width() * 0.32, -box.height() * 0.32);
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(cross.topLeft(), cross.bottomRight());
    p.drawLine(cross.topRight(), cross.bottomLeft());
}

} // namespace

QImage HeaderArtist::chooserHeader()
{
    QImage image(540, 72, QImage::Format_RGB32);
    QPainter p(&image);
    fillBannerGradient(p, image.rect());
    return image;
}

QImage HeaderArtist::composeHeaderLeft()
{
    QImage image(1920, kComposeHeaderHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(kButtonZone, 0, kButtonZone + 700, 0);
    background.setColorAt(0, kBannerLeft);
    background.setColorAt(1, kBannerRight);
    p.fillRect(image.rect(), background);
    p.fillRect(QRect(0, image.height() - 1, image.width(), 1), kEdgeLine);
    // The product's mark right of the buttons.
    p.drawImage(QRect(kButtonZone + 14, 14, 36, 36), IconArtist::idle(36));
    QFont name(QStringLiteral("DejaVu Sans"), 16, QFont::Bold);
    p.setFont(name);
    p.setPen(Qt::white);
    p.drawText(QRect(kButtonZone + 56, 8, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Porvalo"));
    QFont tagline(QStringLiteral("DejaVu Sans"), 8);
    p.setFont(tagline);
    p.setPen(QColor(0xdc, 0xe8, 0xf8));
    p.drawText(QRect(kButtonZone + 57, 36, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Send files too large for e-mail"));
    return image;
}

QImage HeaderArtist::composeHeaderRight()
{
    // Clear but for the edges: the window paints the header's colour where it
    // cut the long strip, and this end shows it through.
    QImage image(17, kComposeHeaderHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(image.width() - 2, 0, 2, image.height()), QColor(0x0e, 0x2c, 0x60));
    p.fillRect(QRect(0, image.height() - 1, image.width(), 1), kEdgeLine);
    return image;
}

QImage HeaderArtist::composeButton(Button button, bool hover)
{
    const int width = button == Button::Attachment ? 236 : 96;
    QImage image(width, 32, QImage::Format_RGB32);
    image.fill(kBannerLeft);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (hover) {
        QLinearGradient fill(0, 0, 0, image.height());
        fill.setColorAt(0, QColor(0x5a, 0x9c, 0xe6));
        fill.setColorAt(1, QColor(0x2c, 0x6c, 0xc4));
        p.setBrush(fill);
        p.setPen(QPen(QColor(0xe6, 0xf0, 0xfc), 1));
    } else {
        p.setBrush(QColor(0x22, 0x50, 0x9c));
        p.setPen(QPen(QColor(0x4f, 0x7b, 0xc0), 1));
    }
    p.drawRoundedRect(face, 5, 5);
    const QRectF symbol(8, 7, 18, 18);
    switch (button) {
    case Button::Send: drawSendSymbol(p, symbol); break;
    case Button::Attachment: drawPaperclip(p, symbol); break;
    case Button::Cancel: drawCancelSymbol(p, symbol); break;
    }
    return image;
}
