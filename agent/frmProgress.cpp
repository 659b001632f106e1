/*
 * Builds the progress window once in the constructor and then keeps it in step with a
 * TransferProgress. Each `changed` signal runs render, which copies the caption, labels, bar
 * position, file rows and button states onto the widgets. User actions go back the other way:
 * Cancel and the check box call into the TransferProgress. It is held through a QPointer, so
 * render and those calls do nothing once it is gone. The details button shows or hides the file
 * list, and the fixed-size layout resizes the window to match; closing only hides the window.
 */
#include "frmProgress.h"

#include "ProgramLocation.h"
#include "TransferProgress.h"
#include "WindowCommon.h"
#include "headerImage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using WindowCommon::TwipsToPixels;

// The window is as wide as the built-in banner, so that the banner fills the
// header band edge to edge.
constexpr int kWindowWidthTwips = 7455;
// The file list opens below the speed and adds this much to the window.
constexpr int kDetailsHeightTwips = 3650;
// The header picture is placed relative to a point this far right of its
// starting position; starting there from the band's middle centres it.
constexpr int kHeaderCentreTwips = 2900;
// Pixel margin around the body under the header; the top margin is 2 pixels less.
constexpr int kBodyMargin = 14;
// Gap between body rows. The list's fixed height subtracts one gap, so showing the list plus the
// gap it brings adds exactly TwipsToPixels(kDetailsHeightTwips) to the window.
constexpr int kBodySpacing = 8;

// Column indices of ListFiles, shared by the header setup and by render's rows.
enum Column { ColumnFileName = 0, ColumnSize = 1, ColumnProgress = 2 };

// A band in the banner's own colours: its top row stretched over the band, so
// that a picture narrower or shorter than the band sits on a matching ground.
QPixmap headerGround(const QSize &size, const QColor &fallback)
{
    // Only the banner's first pixel row is kept, stretched to the requested size with the aspect
    // ratio ignored. A missing or unreadable banner gives a null pixmap, and the band is filled
    // with the fallback colour instead.
    const QPixmap banner(headerImage::builtInBannerPath());
    if (!banner.isNull())
        return banner.copy(0, 0, banner.width(), 1).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap plain(size);
    plain.fill(fallback);
    return plain;
}

} // namespace

// The customize hint with an explicit list of hints leaves out the maximize button, matching the
// fixed size set below.
frmProgress::frmProgress(TransferProgress &progress, const AppSettings &settings, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_progress(&progress)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowIcon(QIcon(ProgramLocation::directory() + QStringLiteral("/recources/icons/idle.ico")));

    // The dashes are placeholders until the first render fills in the real values.
    labelTop = new QLabel(QStringLiteral("-"));
    QFont topFont = labelTop->font();
    topFont.setBold(true);
    labelTop->setFont(topFont);

    ProgressBarTotal = new QProgressBar;
    // The bar counts in kBarSteps rather than bytes; render converts the transfer's own range to
    // this one.
    ProgressBarTotal->setRange(0, kBarSteps);
    ProgressBarTotal->setValue(0);
    ProgressBarTotal->setTextVisible(false);

    labelTimeRemainingLabel = new QLabel(QStringLiteral("Estimated time left:"));
    labelTimeRemaining = new QLabel(QStringLiteral("-"));
    labelTransferRateSpeed = new QLabel(QStringLiteral("Transfer rate:"));
    labelTransferSpeed = new QLabel(QStringLiteral("-"));
    for (QLabel *value : {labelTimeRemaining, labelTransferSpeed})
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);

    ListFiles = new QTreeWidget;
    ListFiles->setColumnCount(3);
    ListFiles->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Size"), QStringLiteral("Progress")});
    // Each header item carries a key under Qt::UserRole alongside its visible text.
    const char *keys[] = {"headerFileName", "headerSize", "headerProgress"};
    for (int column = 0; column < 3; ++column)
        ListFiles->headerItem()->setData(column, Qt::UserRole, QString::fromLatin1(keys[column]));
    ListFiles->headerItem()->setTextAlignment(ColumnSize, Qt::AlignRight | Qt::AlignVCenter);
    ListFiles->headerItem()->setTextAlignment(ColumnProgress, Qt::AlignRight | Qt::AlignVCenter);
    ListFiles->setRootIsDecorated(false);
    ListFiles->setUniformRowHeights(true);
    ListFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    ListFiles->setAlternatingRowColors(true);
    // The file name column takes all spare width. Size and progress keep fixed widths of 96 and 72
    // pixels, so stretching the last section is switched off.
    ListFiles->header()->setStretchLastSection(false);
    ListFiles->header()->setSectionResizeMode(ColumnFileName, QHeaderView::Stretch);
    ListFiles->header()->setSectionResizeMode(ColumnSize, QHeaderView::Fixed);
    ListFiles->header()->setSectionResizeMode(ColumnProgress, QHeaderView::Fixed);
    ListFiles->header()->resizeSection(ColumnSize, 96);
    ListFiles->header()->resizeSection(ColumnProgress, 72);
    ListFiles->setFixedHeight(TwipsToPixels(kDetailsHeightTwips) - kBodySpacing);

    checkDisplayProgressPopup = new QCheckBox(QStringLiteral("Show this window when sending a file"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel transfer"));
    cmdDetails = new QPushButton(QStringLiteral("Hide details"));
    cmdOk = new QPushButton(QStringLiteral("OK"));
    cmdOk->setMinimumWidth(80);

    auto *figures = new QGridLayout;
    figures->setHorizontalSpacing(12);
    figures->setVerticalSpacing(4);
    figures->addWidget(labelTimeRemainingLabel, 0, 0);
    figures->addWidget(labelTimeRemaining, 0, 1);
    figures->addWidget(labelTransferRateSpeed, 1, 0);
    figures->addWidget(labelTransferSpeed, 1, 1);
    figures->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdDetails);
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdOk);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(kBodyMargin, kBodyMargin - 2, kBodyMargin, kBodyMargin);
    body->setSpacing(kBodySpacing);
    body->addWidget(labelTop);
    body->addWidget(ProgressBarTotal);
    body->addLayout(figures);
    body->addWidget(ListFiles);
    body->addWidget(checkDisplayProgressPopup);
    body->addLayout(buttons);

    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(createHeader(settings));
    window->addWidget(rule);
    window->addLayout(body);
    // No sizing by the user; the details toggle changes the height itself.
    window->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(TwipsToPixels(kWindowWidthTwips));
    setMaximumWidth(TwipsToPixels(kWindowWidthTwips));

    // Keyboard order runs Cancel, OK, Details, the check box, then the list.
    setTabOrder(cmdCancel, cmdOk);
    setTabOrder(cmdOk, cmdDetails);
    setTabOrder(cmdDetails, checkDisplayProgressPopup);
    setTabOrder(checkDisplayProgressPopup, ListFiles);

    // OK only hides the window; it does not touch the transfer.
    connect(cmdOk, &QPushButton::clicked, this, &QWidget::hide);
    // After the TransferProgress is destroyed, the QPointer is null and Cancel does nothing.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (m_progress)
            m_progress->CancelTransferOfEmails();
    });
    connect(cmdDetails, &QPushButton::clicked, this, &frmProgress::cmdDetails_Click);
    // clicked, not toggled: only the user's own change is saved.
    connect(checkDisplayProgressPopup, &QCheckBox::clicked, this, [this](bool ticked) {
        if (m_progress)
            m_progress->setDisplayProgressPopup(ticked);
    });
    // Connected with this as receiver, so the connection ends when either object is destroyed.
    connect(&progress, &TransferProgress::changed, this, &frmProgress::render);

    // m_bolDetailsShown starts true, so this call opens the window with the list hidden and the
    // button reading "Display details". The render after it then fills every value before the
    // first showing.
    HideDetails();
    render();
}

// The band is exactly the window's width. The overlay starts at half the width less
// TwipsToPixels(kHeaderCentreTwips), and PlaceHeaderImage sets its picture from there. The height
// mirrors the picture's top offset below it. Example: an overlay at y = 10 and 60 pixels high
// gives a band of 2 × 10 + 60 = 80. With no picture, the band is TwipsToPixels(900) high.
QWidget *frmProgress::createHeader(const AppSettings &settings)
{
    const int width = TwipsToPixels(kWindowWidthTwips);
    auto *band = new QWidget;
    ImageHeader = new QLabel(band);
    ImageHeaderOverlay = new QLabel(band);
    ImageHeaderOverlay->move(width / 2 - TwipsToPixels(kHeaderCentreTwips), 0);
    headerImage(settings).PlaceHeaderImage(ImageHeaderOverlay);

    // As much room below the picture as it was given above it.
    const int height = ImageHeaderOverlay->pixmap().isNull()
                           ? TwipsToPixels(900)
                           : 2 * std::max(0, ImageHeaderOverlay->y()) + ImageHeaderOverlay->height();
    band->setFixedSize(width, height);
    ImageHeader->setGeometry(0, 0, width, height);
    // The ground uses the palette's highlight colour when the banner cannot be loaded. lower keeps
    // it behind the overlay picture.
    ImageHeader->setPixmap(headerGround(band->size(), palette().color(QPalette::Highlight)));
    ImageHeader->lower();
    return band;
}

void frmProgress::ForceSetFocus()
{
    WindowCommon::BringWindowToFront(this);
}

// With the TransferProgress gone, render returns and the widgets keep whatever they last showed.
void frmProgress::render()
{
    if (!m_progress)
        return;
    const TransferProgress &state = *m_progress;
    setWindowTitle(state.caption());
    labelTop->setText(state.labelTop());
    labelTimeRemaining->setText(state.labelTimeRemaining());
    labelTransferSpeed->setText(state.labelTransferSpeed());

    // The bar maps the transfer's range onto kBarSteps in double arithmetic. Example: minimum 0,
    // maximum 2,000,000 and value 500,000 give a share of 0.25, which becomes 2,500 steps. Values
    // outside the range are clamped to its ends, and an empty or inverted range leaves the bar at
    // 0.
    const double span = static_cast<double>(state.barMaximum() - state.barMinimum());
    int steps = 0;
    if (span > 0) {
        const double share = static_cast<double>(state.barValue() - state.barMinimum()) / span;
        steps = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * kBarSteps));
    }
    ProgressBarTotal->setValue(steps);

    // Rows are updated in place. Surplus items are taken from the end and deleted, missing ones
    // are created with right-aligned figures, and existing items get new text. A row the user has
    // selected therefore stays selected while its figures change.
    const QList<TransferProgress::FileRow> rows = state.files();
    while (ListFiles->topLevelItemCount() > rows.size())
        delete ListFiles->takeTopLevelItem(ListFiles->topLevelItemCount() - 1);
    for (int row = 0; row < rows.size(); ++row) {
        QTreeWidgetItem *item = ListFiles->topLevelItem(row);
        if (!item) {
            item = new QTreeWidgetItem(ListFiles);
            item->setTextAlignment(ColumnSize, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(ColumnProgress, Qt::AlignRight | Qt::AlignVCenter);
        }
        item->setText(ColumnFileName, rows.at(row).name);
        item->setToolTip(ColumnFileName, rows.at(row).name);
        item->setText(ColumnSize, rows.at(row).size);
        item->setText(ColumnProgress, rows.at(row).progress);
    }

    cmdCancel->setEnabled(state.cancelEnabled());
    cmdDetails->setEnabled(state.detailsEnabled());
    // setChecked does not emit `clicked`, so this refresh never writes the setting back through
    // the check box's handler.
    checkDisplayProgressPopup->setChecked(state.displayProgressPopup());
}

// The button is disabled while the layout changes and is enabled again afterwards, whatever render
// last set.
void frmProgress::cmdDetails_Click()
{
    cmdDetails->setEnabled(false);
    if (m_bolDetailsShown)
        HideDetails();
    else
        ShowDetails();
    cmdDetails->setEnabled(true);
}

void frmProgress::ShowDetails()
{
    // The list takes its place above the check box and the buttons, which
    // move down by its height; the fixed-size layout makes the window taller
    // by the same amount.
    ListFiles->show();
    cmdDetails->setText(QStringLiteral("Hide details"));
    m_bolDetailsShown = true;
    // activate applies the new window height at once instead of on a later layout pass.
    layout()->activate();
}

void frmProgress::HideDetails()
{
    ListFiles->hide();
    cmdDetails->setText(QStringLiteral("Display details"));
    m_bolDetailsShown = false;
    layout()->activate();
}

void frmProgress::closeEvent(QCloseEvent *event)
{
    // The window lives as long as the agent.
    event->ignore();
    hide();
}
