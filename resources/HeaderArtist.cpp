/*
 * Paints the header pictures of the chooser, compose and outbox windows with QPainter onto
 * fixed-size QImages, all from the same pair of banner colours so they meet the banner without a
 * seam. Long header strips start their gradient only past a fixed button zone, so that zone stays
 * plain kBannerLeft; button faces are first filled with kBannerLeft for the same reason. The
 * drawing helpers in the anonymous namespaces draw into a box the caller gives, set the pen and
 * brush they need and leave them set. The mark comes from IconArtist::idle.
 */
#include "HeaderArtist.h"

#include "IconArtist.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The banner's own edge colours, so the strip and the banner read as one.
const QColor kBannerLeft(0x16, 0x3f, 0x86);
const QColor kBannerRight(0x3a, 0x86, 0xd6);
const QColor kEdgeLine(0x9c, 0xc2, 0xee);

// Shared by the compose and outbox strips and by composeHeaderRight, so each strip and its right
// end have the same height.
constexpr int kComposeHeaderHeight = 64;
// The compose window's buttons stand on this plain part of its header.
constexpr int kButtonZone = 470;

// The banner, 497 pixels wide, centred on `rect`: beside it the strip keeps
// the banner's edge colours, so no seam shows where the banner ends.
void fillBannerGradient(QPainter &p, const QRect &rect)
{
    // The gradient starts at the banner's left edge: for the 540-wide chooser strip, (540 - 497) /
    // 2 = 21, so it runs from x 21 to 518, and the default pad spread fills everything left of 21
    // with kBannerLeft and right of 518 with kBannerRight.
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
    // Tail at the left just below mid-height, nose at the top right corner, bottom tip right of
    // centre, and an inner fold point left of and below the centre.
    plane.moveTo(box.left(), box.center().y() + box.height() * 0.05);
    plane.lineTo(box.right(), box.top());
    plane.lineTo(box.center().x() + box.width() * 0.1, box.bottom());
    plane.lineTo(box.center().x() - box.width() * 0.08, box.center().y() + box.height() * 0.18);
    plane.closeSubpath();
    p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(plane);
    // Redrawing the nose-to-fold edge in the background colour splits the white shape into two
    // wings.
    p.setPen(QPen(kBannerLeft, 1.2));
    p.drawLine(QPointF(box.right(), box.top()),
               QPointF(box.center().x() - box.width() * 0.08, box.center().y() + box.height() * 0.18));
}

void drawPaperclip(QPainter &p, const QRectF &box)
{
    // One open stroke: down the right leg, round the bottom loop, up the left leg, over the wider
    // top loop and back down inside to 70% of the height; with no brush only the wire shows.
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
    // Insetting by one pixel keeps the 1.6-wide ring inside the box; the cross keeps the middle
    // 36% of each side, about 6.5 pixels of an 18-pixel box.
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    const QRectF cross = box.adjusted(box.width() * 0.32, box.height() * 0.32, -box.width() * 0.32, -box.height() * 0.32);
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(cross.topLeft(), cross.bottomRight());
    p.drawLine(cross.topRight(), cross.bottomLeft());
}

} // namespace

QImage HeaderArtist::chooserHeader()
{
    // 540 by 72, as wide as the chooser; the whole picture is the gradient and its bottom line.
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
    // Gradient from x 470 to 1170: pad spread keeps columns 0 to 469 solid kBannerLeft, the plain
    // part the buttons stand on when the window cuts the strip to its width.
    QLinearGradient background(kButtonZone, 0, kButtonZone + 700, 0);
    background.setColorAt(0, kBannerLeft);
    background.setColorAt(1, kBannerRight);
    p.fillRect(image.rect(), background);
    p.fillRect(QRect(0, image.height() - 1, image.width(), 1), kEdgeLine);
    // The product's mark right of the buttons.
    p.drawImage(QRect(kButtonZone + 14, 14, 36, 36), IconArtist::idle(36));
    // The 36-pixel mark at y 14 leaves 14 pixels above and below in the 64-pixel height; name and
    // tagline start just right of it, at zone + 56 and zone + 57.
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
    // The transparent fill is needed because a new QImage's pixels are uninitialised and only the
    // edges are painted here.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // A darker two-pixel edge in columns 15 and 16, then the same bottom line as the strip so the
    // two pieces join.
    p.fillRect(QRect(image.width() - 2, 0, 2, image.height()), QColor(0x0e, 0x2c, 0x60));
    p.fillRect(QRect(0, image.height() - 1, image.width(), 1), kEdgeLine);
    return image;
}

QImage HeaderArtist::composeButton(Button button, bool hover)
{
    // The Attachment face is 236 pixels wide, the others 96; all are 32 high.
    const int width = button == Button::Attachment ? 236 : 96;
    QImage image(width, 32, QImage::Format_RGB32);
    // Corners outside the rounded face keep kBannerLeft, the colour of the header's plain button
    // zone, so they vanish into it.
    image.fill(kBannerLeft);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays crisp and
    // inside the image.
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
    // An 18-pixel box 8 pixels from the left, centred vertically (7 + 18 + 7 = 32); the window
    // writes the label to its right.
    const QRectF symbol(8, 7, 18, 18);
    switch (button) {
    case Button::Send: drawSendSymbol(p, symbol); break;
    case Button::Attachment: drawPaperclip(p, symbol); break;
    case Button::Cancel: drawCancelSymbol(p, symbol); break;
    }
    return image;
}

// The outbox window.
namespace {

// Taller than the 32-pixel compose buttons because the outbox label goes beneath the symbol rather
// than beside it.
constexpr int kOutboxButtonHeight = 52;
// The outbox's five buttons stand on this plain part of its header.
constexpr int kOutboxButtonZone = 560;
const QColor kPane(0xee, 0xf3, 0xfa);
const QColor kPaneHover(0xd6, 0xe6, 0xf8);
const QColor kPaneText(0x16, 0x3f, 0x86);

void drawEnvelope(QPainter &p, const QRectF &box, const QColor &colour)
{
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    p.drawLine(box.topLeft(), QPointF(box.center().x(), box.center().y() + box.height() * 0.1));
    p.drawLine(QPointF(box.center().x(), box.center().y() + box.height() * 0.1), box.topRight());
}

void drawArrow(QPainter &p, const QPointF &from, const QPointF &to, const QColor &colour, double width = 2.2)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // Unit direction of the shaft; dividing by at least 1 avoids a division by zero when both
    // points coincide. n is d turned a quarter turn, so each head stroke goes 5 pixels back along
    // the shaft and 5 sideways, at 45 degrees to it.
    const QPointF d = (to - from) / std::max(1.0, std::hypot(to.x() - from.x(), to.y() - from.y()));
    const QPointF n(-d.y(), d.x());
    const double head = 5.0;
    p.drawLine(to, to - d * head + n * head);
    p.drawLine(to, to - d * head - n * head);
}

// An open tray, as outbox and received files are drawn.
void drawTray(QPainter &p, const QRectF &box, const QColor &colour)
{
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Rim at 55% of the height; between 30% and 38% in from each side it slopes down by 15% of the
    // height, leaving a notch across the middle, then the sides drop to the bottom.
    const double y = box.top() + box.height() * 0.55;
    QPainterPath tray;
    tray.moveTo(box.left(), y);
    tray.lineTo(box.left() + box.width() * 0.3, y);
    tray.lineTo(box.left() + box.width() * 0.38, y + box.height() * 0.15);
    tray.lineTo(box.right() - box.width() * 0.38, y + box.height() * 0.15);
    tray.lineTo(box.right() - box.width() * 0.3, y);
    tray.lineTo(box.right(), y);
    tray.lineTo(box.right(), box.bottom());
    tray.lineTo(box.left(), box.bottom());
    tray.closeSubpath();
    p.drawPath(tray);
}

void drawGear(QPainter &p, const QRectF &box, const QColor &colour)
{
    p.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::FlatCap));
    const QPointF c = box.center();
    const double r = box.width() / 2;
    // Eight teeth 45 degrees apart, each from 55% to 100% of the radius; starting inside the 60%
    // ring joins them to it, and flat caps keep their ends square. For a 24-wide box: teeth from
    // 6.6 to 12 pixels out.
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * r * 0.55, c + QPointF(std::cos(a), std::sin(a)) * r);
    }
    p.setPen(QPen(colour, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.6, r * 0.6);
    p.drawEllipse(c, r * 0.22, r * 0.22);
}

void drawBars(QPainter &p, const QRectF &box, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Three bars a quarter of the width each, their left edges 1.4 widths apart (0, 1.4w, 2.8w),
    // so the last ends at 3.8w inside the box; heights of 35%, 60% and 85% rise left to right from
    // the bottom.
    const double w = box.width() / 4;
    const double heights[] = {0.35, 0.6, 0.85};
    for (int i = 0; i < 3; ++i) {
        const double h = box.height() * heights[i];
        p.drawRect(QRectF(box.left() + i * w * 1.4, box.bottom() - h, w, h));
    }
}

void drawOutboxSymbol(QPainter &p, HeaderArtist::OutboxButton button, const QRectF &box, const QColor &colour)
{
    switch (button) {
    case HeaderArtist::OutboxButton::Create:
        // The envelope is moved down 4 and in 6 from the right to make room for a plus sign: both
        // strokes are 9 long and centred at (right - 3, top + 4.5), so the horizontal one reaches
        // 1.5 past the box.
        drawEnvelope(p, box.adjusted(0, 4, -6, -2), colour);
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(box.right() - 3, box.top()), QPointF(box.right() - 3, box.top() + 9));
        p.drawLine(QPointF(box.right() - 7.5, box.top() + 4.5), QPointF(box.right() + 1.5, box.top() + 4.5));
        break;
    case HeaderArtist::OutboxButton::Receive:
        drawTray(p, box, colour);
        // The arrow ends at 55% of the height, the tray's rim, so it points into the opening.
        drawArrow(p, QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.top() + box.height() * 0.55),
                  colour);
        break;
    case HeaderArtist::OutboxButton::SendingStatus:
        drawBars(p, box.adjusted(0, 4, -8, 0), colour);
        // The bars leave 8 pixels on the right for an upward arrow at right - 3, thinner than the
        // default 2.2.
        drawArrow(p, QPointF(box.right() - 3, box.bottom()), QPointF(box.right() - 3, box.top()), colour, 1.8);
        break;
    // The same ring and cross as drawCancelSymbol, but in the caller's colour, which the Disabled
    // face fades.
    case HeaderArtist::OutboxButton::Cancel: {
        p.setPen(QPen(colour, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        const QRectF cross = box.adjusted(box.width() * 0.32, box.height() * 0.32, -box.width() * 0.32,
                                          -box.height() * 0.32);
        p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
        break;
    }
    case HeaderArtist::OutboxButton::Settings:
        drawGear(p, box, colour);
        break;
    }
}

void drawPaneSymbol(QPainter &p, HeaderArtist::PaneEntry entry, const QRectF &box)
{
    switch (entry) {
    case HeaderArtist::PaneEntry::Outbox:
        drawTray(p, box, kPaneText);
        // The outbox arrow rises out of the tray and the received-files arrow falls into it; both
        // span the top to 60% of the height, in kBannerRight to stand apart from the tray.
        drawArrow(p, QPointF(box.center().x(), box.top() + box.height() * 0.6), QPointF(box.center().x(), box.top()),
                  kBannerRight);
        break;
    case HeaderArtist::PaneEntry::SentItems:
        drawEnvelope(p, box.adjusted(0, 3, -4, -5), kPaneText);
        // The green tick is placed by offsets from the bottom-right corner, so its last point sits
        // 2 pixels right of the box.
        p.setPen(QPen(QColor(0x2e, 0x9a, 0x4a), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({box.bottomRight() + QPointF(-12, -6), box.bottomRight() + QPointF(-7, -1),
                                  box.bottomRight() + QPointF(2, -12)}));
        break;
    case HeaderArtist::PaneEntry::ReceivedItems:
        drawTray(p, box, kPaneText);
        drawArrow(p, QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.top() + box.height() * 0.6),
                  kBannerRight);
        break;
    }
}

const char *paneText(HeaderArtist::PaneEntry entry)
{
    switch (entry) {
    case HeaderArtist::PaneEntry::Outbox: return "Outbox";
    case HeaderArtist::PaneEntry::SentItems: return "Sent items";
    case HeaderArtist::PaneEntry::ReceivedItems: return "Received files";
    }
    // Reached only for a value outside the enum, since each case returns.
    return "";
}

} // namespace

QImage HeaderArtist::outboxHeaderLeft()
{
    QImage image(1920, kComposeHeaderHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The same layout as composeHeaderLeft with the wider 560-pixel zone: four 96-pixel buttons
    // and one 132-pixel one total 516, which fits on the plain part.
    QLinearGradient background(kOutboxButtonZone, 0, kOutboxButtonZone + 700, 0);
    background.setColorAt(0, kBannerLeft);
    background.setColorAt(1, kBannerRight);
    p.fillRect(image.rect(), background);
    p.fillRect(QRect(0, image.height() - 1, image.width(), 1), kEdgeLine);
    p.drawImage(QRect(kOutboxButtonZone + 14, 14, 36, 36), IconArtist::idle(36));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold));
    p.setPen(Qt::white);
    p.drawText(QRect(kOutboxButtonZone + 56, 8, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Porvalo"));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    p.setPen(QColor(0xdc, 0xe8, 0xf8));
    p.drawText(QRect(kOutboxButtonZone + 57, 36, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Your outbox and sent files"));
    return image;
}

// outboxButton sizes its image from here, so the button's width and its picture agree.
int HeaderArtist::outboxButtonWidth(OutboxButton button)
{
    // "Sending status 100%" is the longest label a button carries.
    return button == OutboxButton::SendingStatus ? 132 : 96;
}

QImage HeaderArtist::outboxButton(OutboxButton button, Face face)
{
    QImage image(outboxButtonWidth(button), kOutboxButtonHeight, QImage::Format_RGB32);
    image.fill(kBannerLeft);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor symbol = Qt::white;
    // Hover and Normal draw the same rounded faces as composeButton; Disabled draws none, leaving
    // the flat kBannerLeft fill so the button blends into the header.
    switch (face) {
    case Face::Hover: {
        QLinearGradient fill(0, 0, 0, image.height());
        fill.setColorAt(0, QColor(0x5a, 0x9c, 0xe6));
        fill.setColorAt(1, QColor(0x2c, 0x6c, 0xc4));
        p.setBrush(fill);
        p.setPen(QPen(QColor(0xe6, 0xf0, 0xfc), 1));
        p.drawRoundedRect(outline, 5, 5);
        break;
    }
    case Face::Normal:
        p.setBrush(QColor(0x22, 0x50, 0x9c));
        p.setPen(QPen(QColor(0x4f, 0x7b, 0xc0), 1));
        p.drawRoundedRect(outline, 5, 5);
        break;
    case Face::Disabled:
        // No face, a faded symbol: nothing to press.
        symbol = QColor(0x6f, 0x8a, 0xb8);
        break;
    }
    // A 24 by 22 symbol box centred horizontally at the top: left is 36 for a 96-pixel button, 54
    // for 132; below y 27, 25 pixels are left for the window's label.
    const double left = (image.width() - 24) / 2.0;
    drawOutboxSymbol(p, button, QRectF(left, 5, 24, 22), symbol);
    return image;
}

QImage HeaderArtist::paneSymbol(PaneEntry entry, bool hover)
{
    QImage image(32, 32, QImage::Format_RGB32);
    // Opaque RGB32 filled with the pane colour (or the hover colour), so the window must fill
    // around the pictures with paneColour to match.
    image.fill(hover ? kPaneHover : kPane);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A 22-pixel symbol box with 5 pixels of margin on every side of the 32-pixel image.
    drawPaneSymbol(p, entry, QRectF(5, 5, 22, 22));
    return image;
}

QImage HeaderArtist::paneLabel(PaneEntry entry, bool hover)
{
    QImage image(112, 32, QImage::Format_RGB32);
    image.fill(hover ? kPaneHover : kPane);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"), 9);
    // Hover underlines the label as well as lightening its fill.
    font.setUnderline(hover);
    p.setFont(font);
    p.setPen(kPaneText);
    p.drawText(QRect(4, 0, image.width() - 4, image.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QLatin1String(paneText(entry)));
    return image;
}

QColor HeaderArtist::paneColour()
{
    return kPane;
}
