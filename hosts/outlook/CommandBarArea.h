#pragma once

#include "ComEvent.h"

#include <QWidget>

#include <functional>
#include <memory>

class HostCommandBarButton;
class HostCommandBars;
class QVBoxLayout;

// The strip at the top of a message window that shows its command bars, the
// window's own and those of add-ins, with each button's face and caption.
// It redraws itself whenever a bar or button changes.
class CommandBarArea : public QWidget
{
    Q_OBJECT
public:
    explicit CommandBarArea(std::shared_ptr<HostCommandBars> bars, QWidget *parent = nullptr);

    // Called when the user clicks a button (the window raises its Click).
    std::function<void(const std::shared_ptr<HostCommandBarButton> &)> onClicked;

private:
    void rebuild();
    void scheduleRebuild();

    std::shared_ptr<HostCommandBars> m_bars;
    ComEvent<>::Connection m_changed;
    QVBoxLayout *m_layout;
    bool m_rebuildPending = false;
};
