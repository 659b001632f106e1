#include "WindowCommon.h"

#include <QWidget>

#include <cmath>

void WindowCommon::BringWindowToFront(QWidget *window)
{
    if (!window)
        return;
    // A minimised window may still count as active, but is not in front.
    if (window->isVisible() && window->isActiveWindow() && !window->isMinimized())
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void WindowCommon::SetTopmost(QWidget *window, bool on)
{
    if (!window)
        return;
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flags hides the window; bring it back where it was.
    if (visible)
        window->show();
}

int WindowCommon::TwipsToPixels(int twips)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

int WindowCommon::PixelsToTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}
