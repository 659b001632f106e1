#pragma once

#include <QWidget>

class AppSettings;
class QLabel;

// The strip across the top of the agent's dialogs (ImageHeader) with the
// header picture on it (ImageHeaderOverlay), placed by headerImage so that a
// reseller's picture replaces the built-in banner. The strip takes the
// colours of the picture's edges, so a picture narrower than the dialog
// still reads as one banner.
class HeaderBanner : public QWidget
{
    Q_OBJECT
public:
    HeaderBanner(const AppSettings &settings, QWidget *parent = nullptr);

    // Loads the picture again (the reseller's may have changed since).
    void refresh();
    QLabel *overlay() const { return ImageHeaderOverlay; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    const AppSettings &m_settings;
    QLabel *ImageHeaderOverlay;
    QColor m_left;
    QColor m_right;
};
