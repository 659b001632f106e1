/*
 * Draws a stack of strips, one for each visible bar of a HostCommandBars collection, and keeps
 * them in step with it. The constructor draws once, and every change signal from the collection
 * queues a single rebuild on the event loop. Each rebuild throws away all strips and builds them
 * again from the current bars and buttons, so no widget survives a rebuild. A button click reaches
 * onClicked with the model button, looked up through a weak pointer.
 */
#include "CommandBarArea.h"

#include "HostCommandBar.h"
#include "HostCommandBarButton.h"
#include "HostCommandBars.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

CommandBarArea::CommandBarArea(std::shared_ptr<HostCommandBars> bars, QWidget *parent)
    : QWidget(parent)
    , m_bars(std::move(bars))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    m_changed = m_bars->changed().connect([this] { scheduleRebuild(); });
    rebuild();
}

void CommandBarArea::scheduleRebuild()
{
    // Changes come from inside add-in calls, often several in a row; the
    // strip is redrawn once, after the call.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // A zero timer runs after control returns to the event loop, and with this as context it is
    // dropped if the widget is deleted first. The flag is cleared before rebuild, so a change made
    // during the rebuild queues another one.
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

void CommandBarArea::rebuild()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // Deleting a strip also deletes its tool buttons, which are its children.
        delete item->widget();
        delete item;
    }
    for (const auto &bar : m_bars->bars()) {
        // Hidden or deleted bars get no strip at all.
        if (!bar->Visible() || bar->deleted())
            continue;
        auto *strip = new QFrame(this);
        strip->setObjectName(QStringLiteral("bar:") + bar->Name());
        strip->setFrameShape(QFrame::StyledPanel);
        strip->setToolTip(bar->Name());
        strip->setAutoFillBackground(true);
        QPalette palette = strip->palette();
        palette.setColor(QPalette::Window, bar->builtIn() ? QColor(0xec, 0xef, 0xf5) : QColor(0xe3, 0xea, 0xf6));
        strip->setPalette(palette);
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(4, 2, 4, 2);
        for (const auto &button : bar->buttons()) {
            if (!button->Visible())
                continue;
            auto *tool = new QToolButton(strip);
            tool->setObjectName(button->Tag().isEmpty() ? QStringLiteral("control:%1").arg(button->Id()) : button->Tag());
            tool->setText(button->Caption());
            tool->setEnabled(bar->Enabled() && button->Enabled());
            tool->setAutoRaise(true);
            const QImage face = button->face();
            // With no image, or with caption style, only the text shows. Otherwise icon style
            // gives the icon alone and every other style gives the icon beside the text.
            const bool showFace = !face.isNull() && button->Style() != Outlook::msoButtonCaption;
            if (showFace)
                tool->setIcon(QPixmap::fromImage(face));
            tool->setToolButtonStyle(!showFace                                      ? Qt::ToolButtonTextOnly
                                     : button->Style() == Outlook::msoButtonIcon ? Qt::ToolButtonIconOnly
                                                                                 : Qt::ToolButtonTextBesideIcon);
            // The pointer is weak, so a button removed before the click is not kept alive, and its
            // click is dropped.
            std::weak_ptr<HostCommandBarButton> weak = button;
            connect(tool, &QToolButton::clicked, this, [this, weak] {
                if (auto clicked = weak.lock(); clicked && onClicked)
                    onClicked(clicked);
            });
            row->addWidget(tool);
        }
        // The stretch keeps the buttons packed to the left.
        row->addStretch();
        m_layout->addWidget(strip);
    }
}
