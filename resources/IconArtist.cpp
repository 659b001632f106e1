/*
 * Draws the add-in's status icons and the dialog banner with QPainter, and packs images into an
 * icon file. idle, sending and failed start from a transparent canvas and the same envelope;
 * sending adds a progress ring and an arrow for one animation frame, failed a red badge. banner
 * puts the idle envelope into a gradient strip in the colours that HeaderArtist continues, and
 * icoFile writes any list of images as a 32-bit icon file, one directory entry and one DIB per
 * image.
 */
#include "IconArtist.h"

#include <QBuffer>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cmath>

namespace {

const QColor kBlue(0x1f, 0x5f, 0xbf);
const QColor kGreen(0x2e, 0xa0, 0x43);
const QColor kRed(0xc6, 0x28, 0x28);

QImage canvas(int size)
{
    // The transparent fill matters because a new QImage's pixels are uninitialised and the icons
    // paint only part of the square.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The envelope, in a unit square scaled to `size`, moved by `dx`, `dy` (units).
void drawEnvelope(QPainter &p, int size, double dx = 0, double dy = 0, double scale = 1.0)
{
    // The body is 72% of the size wide and 50% high with 14% left and right: at size 36 it spans x
    // 5.04 to 30.96 and y 9.36 to 27.36. The pen is size / 16 wide but at least 1.
    const double s = size * scale;
    const double x = size * (0.14 + dx) + (size - s) / 2.0 * 0;
    const double y = size * (0.26 + dy);
    const QRectF body(x, y, s * 0.72, s * 0.5);
    p.setPen(QPen(kBlue, qMax(1.0, size / 16.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawRoundedRect(body, size / 16.0, size / 16.0);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    // The flap dips to 55% of the body height and is drawn with no brush over the white body.
    flap.lineTo(body.center().x(), body.top() + body.height() * 0.55);
    flap.lineTo(body.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

void drawRing(QPainter &p, int size, double fraction, const QColor &color)
{
    // The stroke is a ninth of the size but at least 1.5, and the ring is inset by half of it so
    // the stroke stays inside the image.
    const double width = qMax(1.5, size / 9.0);
    const QRectF ring(width / 2, width / 2, size - width, size - width);
    // A faint full track (alpha 40) under the coloured arc shows the part still to go.
    p.setPen(QPen(QColor(0, 0, 0, 40), width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    // Qt angles are in sixteenths of a degree: the arc starts at twelve o'clock and a negative
    // span runs clockwise, so fraction 0.25 gives -1440, a quarter turn to three o'clock.
    p.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction * 360 * 16)));
}

} // namespace

QImage IconArtist::idle(int size)
{
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawEnvelope(p, size);
    return image;
}

QImage IconArtist::sending(int frame, int size)
{
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Progress is frame / kFrames, so frame 0 draws no coloured arc.
    drawRing(p, size, static_cast<double>(frame) / kFrames, kGreen);
    // The envelope rises a little and comes back, as if taking off.
    const double lift = 0.06 * std::sin(frame * 2 * M_PI / kFrames);
    drawEnvelope(p, size, 0, -lift);
    // An arrow pointing up and out at the top right.
    const double a = size * 0.62, b = size * 0.38, len = size * 0.26;
    p.setPen(QPen(kGreen, qMax(1.5, size / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(a, b), QPointF(a + len * 0.7, b - len * 0.7));
    p.drawLine(QPointF(a + len * 0.7, b - len * 0.7), QPointF(a + len * 0.7 - len * 0.45, b - len * 0.7));
    p.drawLine(QPointF(a + len * 0.7, b - len * 0.7), QPointF(a + len * 0.7, b - len * 0.7 + len * 0.45));
    return image;
}

QImage IconArtist::failed(int size)
{
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawEnvelope(p, size);
    // The badge covers 48% to 98% of the size at the bottom right, over the envelope; the cross
    // keeps its middle 40%.
    const QRectF badge(size * 0.48, size * 0.48, size * 0.5, size * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(badge);
    p.setPen(QPen(Qt::white, qMax(1.5, size / 12.0), Qt::SolidLine, Qt::RoundCap));
    const QRectF cross = badge.adjusted(badge.width() * 0.3, badge.height() * 0.3, -badge.width() * 0.3, -badge.height() * 0.3);
    p.drawLine(cross.topLeft(), cross.bottomRight());
    p.drawLine(cross.topRight(), cross.bottomLeft());
    return image;
}

QImage IconArtist::banner()
{
    // 497 by 60 with the same gradient colours as HeaderArtist's strips; the 48-pixel mark at y 6
    // is centred in the 60-pixel height.
    QImage image(497, 60, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, image.width(), 0);
    background.setColorAt(0, QColor(0x16, 0x3f, 0x86));
    background.setColorAt(1, QColor(0x3a, 0x86, 0xd6));
    p.fillRect(image.rect(), background);
    p.drawImage(QRect(12, 6, 48, 48), idle(48));
    QFont title(QStringLiteral("DejaVu Sans"), 20, QFont::Bold);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(70, 4, 300, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Porvalo"));
    QFont tagline(QStringLiteral("DejaVu Sans"), 9);
    p.setFont(tagline);
    p.setPen(QColor(0xdc, 0xe8, 0xf8));
    p.drawText(QRect(72, 34, 420, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Send files too large for e-mail"));
    return image;
}

QByteArray IconArtist::icoFile(const QList<QImage> &images)
{
    // ICONDIR, one ICONDIRENTRY per image, then each image as a 32-bit DIB
    // (bottom-up BGRA rows, twice the height to make room for the AND mask).
    QByteArray out;
    auto put16 = [&out](quint16 v) { out.append(reinterpret_cast<const char *>(&v), 2); };
    auto put32 = [&out](quint32 v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    // ICONDIR: reserved 0, type 1 for an icon, then the image count.
    put16(0);
    put16(1);
    put16(static_cast<quint16>(images.size()));
    QList<QByteArray> bodies;
    for (const QImage &source : images) {
        const QImage img = source.convertToFormat(QImage::Format_ARGB32);
        QByteArray dib;
        auto d32 = [&dib](quint32 v) { dib.append(reinterpret_cast<const char *>(&v), 4); };
        auto d16 = [&dib](quint16 v) { dib.append(reinterpret_cast<const char *>(&v), 2); };
        // BITMAPINFOHEADER: size 40, width, doubled height, one plane, 32 bits per pixel, then six
        // zero fields: no compression and default sizes, resolutions and colours.
        d32(40);
        d32(static_cast<quint32>(img.width()));
        d32(static_cast<quint32>(img.height() * 2));
        d16(1);
        d16(32);
        d32(0);
        d32(0);
        d32(0);
        d32(0);
        d32(0);
        d32(0);
        for (int y = img.height() - 1; y >= 0; --y)
            dib.append(reinterpret_cast<const char *>(img.constScanLine(y)), img.width() * 4);
        // The AND mask has one bit per pixel with rows padded to 4 bytes: 48 pixels give (48 + 31)
        // / 32 * 4 = 8 bytes per row, all zero.
        const int maskRow = ((img.width() + 31) / 32) * 4;
        dib.append(QByteArray(maskRow * img.height(), '\0'));
        bodies.append(dib);
    }
    // Bodies are built first so their sizes are known: the first starts after the 6-byte ICONDIR
    // and 16 bytes per entry, 38 for two images, and each next one right after the previous.
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const QImage &img = images.at(i);
        // A width or height of 256 or more is written as 0, which the format reads as 256.
        out.append(static_cast<char>(img.width() >= 256 ? 0 : img.width()));
        out.append(static_cast<char>(img.height() >= 256 ? 0 : img.height()));
        // Colour count 0, as the image has no palette, then the reserved byte.
        out.append('\0');
        out.append('\0');
        put16(1);
        put16(32);
        put32(static_cast<quint32>(bodies.at(i).size()));
        put32(offset);
        offset += static_cast<quint32>(bodies.at(i).size());
    }
    for (const QByteArray &body : bodies)
        out += body;
    return out;
}
