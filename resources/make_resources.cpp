// Writes the agent's pictures into a recources/ folder: make_resources DIR.
#include "HeaderArtist.h"
#include "IconArtist.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

namespace {

// Opens the file for writing and counts a short write as a failure too; the path is printed to
// stderr, so callers only need the boolean.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Takes any of IconArtist's drawing functions that accept a size, such as &IconArtist::idle, and
// packs its 16- and 32-pixel images into one .ico.
QByteArray ico(QImage (*draw)(int))
{
    return IconArtist::icoFile({draw(16), draw(32)});
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object is built, because that is when the platform plugin is
    // chosen; offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exit code 2 means a usage error, 1 a failed write, 0 success.
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_resources DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // mkpath's result is not checked; a missing folder shows up as a failed write below.
    QDir().mkpath(dir + QStringLiteral("/icons"));
    // The && chain stops at the first failure: every later write is skipped and ok stays false.
    // The same holds for every `ok = ok && ...` below.
    bool ok = writeFile(dir + QStringLiteral("/icons/idle.ico"), ico(&IconArtist::idle))
              && writeFile(dir + QStringLiteral("/icons/systray_error.ico"), ico(&IconArtist::failed));
    // Frames are numbered from 1, giving send1.ico up to send13.ico.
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
    // Pairs each compose button with its file stem, which gets stem.png for the normal face and
    // stem_over.png for hover.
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

    // The outbox window: header, the five buttons' faces (normal, hover and,
    // for the two that can be switched off, disabled) and the left pane.
    const QString outbox = dir + QStringLiteral("/outboxheader/");
    QDir().mkpath(outbox);
    ok = ok && HeaderArtist::outboxHeaderLeft().save(outbox + QStringLiteral("header-left.png"))
         && HeaderArtist::outboxHeaderRight().save(outbox + QStringLiteral("header-right.png"));
    using OB = HeaderArtist::OutboxButton;
    // canBeDisabled adds a third face, stem_disabled.png; only SendingStatus and Cancel have one.
    // Receive is written under the stem button_request.
    const struct
    {
        OB button;
        const char *name;
        bool canBeDisabled;
    } outboxButtons[] = {{OB::Create, "button_create", false},
                         {OB::Receive, "button_request", false},
                         {OB::SendingStatus, "button_sending", true},
                         {OB::Cancel, "button_cancel", true},
                         {OB::Settings, "button_settings", false}};
    for (const auto &b : outboxButtons) {
        const QString stem = outbox + QLatin1String(b.name);
        ok = ok && HeaderArtist::outboxButton(b.button, HeaderArtist::Face::Normal).save(stem + QStringLiteral(".png"))
             && HeaderArtist::outboxButton(b.button, HeaderArtist::Face::Hover).save(stem + QStringLiteral("_over.png"));
        if (b.canBeDisabled)
            ok = ok && HeaderArtist::outboxButton(b.button, HeaderArtist::Face::Disabled)
                           .save(stem + QStringLiteral("_disabled.png"));
    }
    using PE = HeaderArtist::PaneEntry;
    const struct
    {
        PE entry;
        const char *name;
    } paneEntries[] = {{PE::Outbox, "outbox"}, {PE::SentItems, "sentitems"}, {PE::ReceivedItems, "receiveditems"}};
    // Each pane entry gets four files, a command_ and a label_ image, each as .png and _over.png;
    // for example command_outbox_over.png.
    for (const auto &e : paneEntries) {
        for (bool hover : {false, true}) {
            const QString suffix = hover ? QStringLiteral("_over.png") : QStringLiteral(".png");
            ok = ok && HeaderArtist::paneSymbol(e.entry, hover).save(outbox + QStringLiteral("command_") + QLatin1String(e.name) + suffix)
                 && HeaderArtist::paneLabel(e.entry, hover).save(outbox + QStringLiteral("label_") + QLatin1String(e.name) + suffix);
        }
    }

    // Tessick's button face in the Outlook Express message windows: the
    // agent's icon on the toolbar's grey, as a bitmap has no transparency.
    QImage buttonFace(16, 16, QImage::Format_RGB32);
    // The background is filled first because RGB32 has no alpha channel; the idle icon's
    // transparent pixels then blend onto it.
    buttonFace.fill(QColor(0xEC, 0xE9, 0xD8));
    {
        // Scoped so that the painter is finished before the image is saved.
        QPainter painter(&buttonFace);
        painter.drawImage(0, 0, IconArtist::idle(16));
    }
    ok = ok && buttonFace.save(dir + QStringLiteral("/button01.bmp"), "BMP");
    return ok ? 0 : 1;
}
