// Writes the agent's pictures into a recources/ folder: make_resources DIR.
#include "HeaderArtist.h"
#include "IconArtist.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QByteArray ico(QImage (*draw)(int))
{
    return IconArtist::icoFile({draw(16), draw(32)});
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_resources DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir + QStringLiteral("/icons"));
    bool ok = writeFile(dir + QStringLiteral("/icons/idle.ico"), ico(&IconArtist::idle))
              && writeFile(dir + QStringLiteral("/icons/systray_error.ico"), ico(&IconArtist::failed));
    for (int n = 1; n <= IconArtist::kFrames; ++n) {
        const QByteArray frame = IconArtist::icoFile({IconArtist::sending(n, 16), IconArtist::sending(n, 32)});
        ok = ok && writeFile(dir + QStringLiteral("/icons/send%1.ico").arg(n), frame);
    }
    ok = ok && IconArtist::banner().save(dir + QStringLiteral("/dialog_banner.png"));
    ok = ok && HeaderArtist::chooserHeader().save(dir + QStringLiteral("/files_header.png"));

    // The compose window's header and the normal and hover faces of its buttons.
    const QString compose = dir + QStringLiteral("/createemail/");
    QDir().mkpath(compose);
    ok = ok && HeaderArtist::composeHeaderLeft().save(compose + QStringLiteral("header-left.png"))
         && HeaderArtist::composeHeaderRight().save(compose + QStringLiteral("header-right.png"));
    const struct
    {
        HeaderArtist::Button button;
        const char *name;
    } buttons[] = {{HeaderArtist::Button::Send, "button_send"},
                   {HeaderArtist::Button::Attachment, "button_attachment"},
                   {HeaderArtist::Button::Cancel, "button_cancel"}};
    for (const auto &b : buttons) {
        ok = ok && HeaderArtist::composeButton(b.button, false).save(compose + QLatin1String(b.name) + QStringLiteral(".png"))
             && HeaderArtist::composeButton(b.button, true).save(compose + QLatin1String(b.name) + QStringLiteral("_over.png"));
    }

    // Tessick's button face in the Outlook Express message windows: the
    // agent's icon on the toolbar's grey, as a bitmap has no transparency.
    QImage buttonFace(16, 16, QImage::Format_RGB32);
    buttonFace.fill(QColor(0xEC, 0xE9, 0xD8));
    {
        QPainter painter(&buttonFace);
        painter.drawImage(0, 0, IconArtist::idle(16));
    }
    ok = ok && buttonFace.save(dir + QStringLiteral("/button01.bmp"), "BMP");
    return ok ? 0 : 1;
}
