#include "HeaderBanner.h"

#include "AppSettings.h"
#include "WindowCommon.h"
#include "headerImage.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

namespace {

// headerImage moves the picture this far down and centres it this far right
// of where the label stood before.
constexpr int kDropTwips = 94;
constexpr int kCentreTwips = 2900;

} // namespace

HeaderBanner::HeaderBanner(const AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , ImageHeaderOverlay(new QLabel(this))
{
    setObjectName(QStringLiteral("ImageHeader"));
    ImageHeaderOverlay->setObjectName(QStringLiteral("ImageHeaderOverlay"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
}

void HeaderBanner::refresh()
{
    place();
    const QImage picture = ImageHeaderOverlay->pixmap().toImage();
    if (picture.isNull()) {
        m_left = m_right = palette().color(QPalette::Dark);
    } else {
        m_left = picture.pixelColor(0, picture.height() / 2);
        m_right = picture.pixelColor(picture.width() - 1, picture.height() / 2);
    }
    updateGeometry();
    update();
}

void HeaderBanner::place()
{
    // Stand the label where headerImage's move ends with the picture centred
    // on the strip, flush with its top margin.
    using namespace WindowCommon;
    ImageHeaderOverlay->move(TwipsToPixels(PixelsToTwips(width()) / 2 - kCentreTwips), 0);
    headerImage(m_settings).PlaceHeaderImage(ImageHeaderOverlay);
}

QSize HeaderBanner::sizeHint() const
{
    const QSize picture = ImageHeaderOverlay->pixmap().isNull() ? QSize(400, 48) : ImageHeaderOverlay->pixmap().size();
    const int margin = WindowCommon::TwipsToPixels(kDropTwips);
    return {picture.width(), picture.height() + 2 * margin};
}

void HeaderBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient background(0, 0, width(), 0);
    background.setColorAt(0, m_left);
    background.setColorAt(1, m_right);
    painter.fillRect(rect(), background);
}

void HeaderBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}
