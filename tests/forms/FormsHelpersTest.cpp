/*
 * Checks three form helpers on real Qt widgets: where the header picture goes, the twip
 * conversions with bringing a window back and toggling topmost, and a tray icon that waits for a
 * tray to appear. Each test builds its own settings and widgets, so nothing carries over from one
 * test to the next.
 */
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EventLoop.h"
#include "NotifyIcon.h"
#include "TestEnvironment.h"
#include "WindowCommon.h"
#include "headerImage.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

// A reseller picture at getResellerHeaderLocation wins when it loads as an image. When it is
// absent or cannot be read, the built-in banner is used, and the label is placed according to the
// picture's width.
TEST(headerImage, ResellerPictureFirstBuiltInBannerOtherwiseAndMovedIntoPlace)
{
    TestEnvironment env;
    AppSettings settings(env.log());
    settings.RefreshSettings();
    const QImage banner(headerImage::builtInBannerPath());
    ASSERT_FALSE(banner.isNull()) << "the build puts the banner beside the program";

    QWidget dialog;
    QLabel image(&dialog);
    // 20 pixels (300 twips) from the left; the picture decides the width.
    image.move(20, 0);
    headerImage(settings).PlaceHeaderImage(&image);
    EXPECT_EQ(image.pixmap().size(), banner.size());
    const int widthTwips = WindowCommon::PixelsToTwips(banner.width());
    // The banner is centred on a point 2900 twips to the right of the label's starting 300 twips,
    // so half its width in twips is taken off before converting back to pixels.
    EXPECT_EQ(image.x(), WindowCommon::TwipsToPixels(300 + 2900 - widthTwips / 2)) << "centred 2900 twips on";
    EXPECT_EQ(image.y(), WindowCommon::TwipsToPixels(94));

    QImage reseller(40, 20, QImage::Format_RGB32);
    reseller.fill(Qt::red);
    // A 40 by 20 JPEG saved at the reseller location now takes precedence over the banner.
    ASSERT_TRUE(reseller.save(settings.getResellerHeaderLocation(), "JPG"));
    QLabel second(&dialog);
    headerImage(settings).PlaceHeaderImage(&second);
    EXPECT_EQ(second.pixmap().size(), QSize(40, 20));

    // Not a picture: the built-in banner again.
    TestEnvironment::writeFile(settings.getResellerHeaderLocation(), "<html>not found</html>");
    QLabel third(&dialog);
    headerImage(settings).PlaceHeaderImage(&third);
    EXPECT_EQ(third.pixmap().size(), banner.size());
}

TEST(WindowCommon, TwipsAndBringingAWindowBack)
{
    // The conversion uses 15 twips per pixel: 2500 / 15 = 166.67 rounds to 167, and 167 * 15 =
    // 2505, so the round trip does not come back exactly.
    EXPECT_EQ(WindowCommon::TwipsToPixels(2500), 167);
    EXPECT_EQ(WindowCommon::PixelsToTwips(167), 2505);

    QWidget window;
    window.resize(300, 200);
    // Processing events lets the minimize, and later the restore, take effect before the checks
    // read the window state.
    window.showMinimized();
    QApplication::processEvents();
    WindowCommon::BringWindowToFront(&window);
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(window.size(), QSize(300, 200)) << "back in its previous size";

    WindowCommon::SetTopmost(&window, true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    WindowCommon::SetTopmost(&window, false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// A panel that starts after the agent (the usual race at log-on) still gets
// the icon, with what the agent set meanwhile.
TEST(NotifyIcon, AppearsWhenATrayTurnsUpLater)
{
    NotifyIcon icon;
    bool trayThere = false;
    // The probe replaces the real tray lookup, so the test decides when a tray exists.
    icon.setTrayProbe([&] { return trayThere; });
    icon.setIcon(QStringLiteral("iconDefault"), QIcon());
    icon.add();
    icon.setTooltip(QStringLiteral("Porvalo"));
    EXPECT_TRUE(icon.isAdded());
    EXPECT_FALSE(icon.isShown());

    icon.checkForTray();
    EXPECT_FALSE(icon.isShown()) << "still no tray";
    trayThere = true;
    // No further checkForTray call is made here: the icon's own polling must find the tray within
    // three probe intervals, and the tooltip set while hidden must arrive with it.
    ASSERT_TRUE(runUntil([&] { return icon.isShown(); }, 3 * NotifyIcon::kTrayProbeMs)) << "found by the agent itself";
    EXPECT_EQ(icon.record().tooltip, "Porvalo");

    icon.remove();
    EXPECT_FALSE(icon.isShown());
}
