#pragma once

class QWidget;

// Window helpers shared by the agent's windows and the plug-ins' dialogs.
namespace WindowCommon {

// Makes the window the active one and shows it; a minimised window comes back
// in its previous size. The active window is left as it is.
void BringWindowToFront(QWidget *window);
// Puts the window into or out of the always-on-top layer, keeping its place.
void SetTopmost(QWidget *window, bool on);

// The layout unit of the client's dialogs: 15 twips are one pixel at 96 dots per inch.
constexpr int kTwipsPerPixel = 15;
int TwipsToPixels(int twips);
int PixelsToTwips(int pixels);

} // namespace WindowCommon
