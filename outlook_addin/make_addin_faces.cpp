// Draws the add-in's button faces: make_addin_faces DIR writes
// add_file_icon.bmp and add_file_icon_XP.bmp (16 x 16, a paper clip on a
// sheet; the XP face with the softer colours of that theme).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Paints one face: background, a page with a folded corner, a paper clip over it, then a fixed
// green plus sign last so it lies on top; only the four colour arguments differ between faces.
QImage face(const QColor &sheet, const QColor &edge, const QColor &clip, const QColor &background)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    // Edges on half-pixel coordinates put each 1-pixel line on pixel centres, so antialiasing
    // keeps the outline sharp instead of spreading it over two pixels.
    page.moveTo(2.5, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(12.5, 4.5);
    page.lineTo(12.5, 14.5);
    page.lineTo(2.5, 14.5);
    page.closeSubpath();
    painter.fillPath(page, sheet);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(page);
    QPainterPath paperclip;
    paperclip.moveTo(8, 12);
    paperclip.lineTo(8, 5);
    // The rectangle (8,3,4,4) has its 180-degree point at (8,5), where the line ended, so the
    // clockwise half turn joins without a gap and ends at (12,5).
    paperclip.arcTo(8, 3, 4, 4, 180, -180);
    paperclip.lineTo(12, 13);
    paperclip.arcTo(9.5, 11, 5, 4, 0, -180);
    paperclip.lineTo(9.5, 6.5);
    painter.setPen(QPen(clip, 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(paperclip);
    painter.setPen(QPen(QColor(0x2e, 0x8b, 0x57), 2));
    painter.drawLine(QPointF(4, 10), QPointF(7, 10));
    painter.drawLine(QPointF(5.5, 8.5), QPointF(5.5, 11.5));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QGuiApplication is built, since the platform plugin is chosen then;
    // offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_addin_faces DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    // The && skips the second face when the first save fails, giving exit code 1; a missing DIR
    // gives 2.
    const bool ok = face(Qt::white, QColor(0x40, 0x40, 0x40), QColor(0x20, 0x40, 0x90), QColor(0xd4, 0xd0, 0xc8))
                        .save(dir + QStringLiteral("/add_file_icon.bmp"), "BMP")
                    && face(QColor(0xfb, 0xfb, 0xf5), QColor(0x7a, 0x96, 0xdf), QColor(0x31, 0x6a, 0xc5),
                            QColor(0xec, 0xe9, 0xd8))
                           .save(dir + QStringLiteral("/add_file_icon_XP.bmp"), "BMP");
    return ok ? 0 : 1;
}
