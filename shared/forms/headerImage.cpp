/*
 * Loads a header picture into a label, preferring the reseller image named in the settings and
 * falling back to the built-in banner, then repositions the label in twips.
 */
#include "headerImage.h"

#include "AppSettings.h"
#include "ProgramLocation.h"
#include "WindowCommon.h"

#include <QLabel>
#include <QPixmap>

headerImage::headerImage(const AppSettings &settings)
    : m_settings(settings)
{
}

QString headerImage::builtInBannerPath()
{
    return ProgramLocation::directory() + QStringLiteral("/recources/dialog_banner.gif");
}

void headerImage::PlaceHeaderImage(QLabel *image) const
{
    if (!image)
        return;
    QPixmap picture(m_settings.getResellerHeaderLocation());
    // A missing or unreadable file gives a null pixmap, which triggers the fallback.
    if (picture.isNull())
        picture = QPixmap(builtInBannerPath());
    image->setPixmap(picture);
    // If both pictures fail, the label keeps its size and only moves.
    if (!picture.isNull())
        image->resize(picture.size());

    using namespace WindowCommon;
    const int leftTwips = PixelsToTwips(image->x());
    const int widthTwips = PixelsToTwips(image->width());
    // The label's centre lands 2900 twips right of its old left edge: a label 2000 twips wide at
    // left 1000 moves to left 2900, centre 3900.
    const int newLeft = leftTwips + 2900 - widthTwips / 2;
    const int newTop = PixelsToTwips(image->y()) + 94;
    image->move(TwipsToPixels(newLeft), TwipsToPixels(newTop));
}
