// Writes the agent's icon for the desktop's icon theme, at the usual sizes:
// make_desktop_icons DIR  gives DIR/<n>x<n>/apps/porvalo.png.
#include "IconArtist.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_desktop_icons DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = dir + QStringLiteral("/%1x%1/apps").arg(size);
        QDir().mkpath(folder);
        if (!IconArtist::idle(size).save(folder + QStringLiteral("/porvalo.png"))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
