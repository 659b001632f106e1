#pragma once

#include <QString>

class AppSettings;
class QLabel;

// Puts the header picture on a dialog: the reseller's image when there is a
// readable one in the application directory, else the built-in banner.
class headerImage
{
public:
    explicit headerImage(const AppSettings &settings);

    // Loads the picture into `image` and moves it 94 twips down, centred
    // 2900 twips right of its previous left edge.
    void PlaceHeaderImage(QLabel *image) const;

    static QString builtInBannerPath();

private:
    const AppSettings &m_settings;
};
