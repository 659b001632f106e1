/*
 * Implements the Controls collection of one bar, with positions counted from 1. Every member first
 * goes through live(), so the collection fails with ItemMovedOrDeleted once its bar is deleted or
 * destroyed. Added buttons go straight into the bar's own list.
 */
#include "HostCommandBarControls.h"

#include "HostCommandBar.h"
#include "HostCommandBarButton.h"

HostCommandBarControls::HostCommandBarControls(const std::shared_ptr<HostCommandBar> &bar)
    : m_bar(bar)
{
}

void *HostCommandBarControls::QueryInterface(std::string_view iid)
{
    return comQuery<Outlook::ICommandBarControls>(this, iid);
}

std::shared_ptr<HostCommandBar> HostCommandBarControls::live()
{
    auto bar = m_bar.lock();
    // Both a destroyed bar and one flagged as deleted raise the same error.
    if (!bar || bar->deleted())
        throw ComError(ComError::ItemMovedOrDeleted, QStringLiteral("CommandBarControls"),
                       QStringLiteral("The command bar has been deleted."));
    return bar;
}

std::shared_ptr<Outlook::ICommandBarControl> HostCommandBarControls::Add(int Type, int Id, const QVariant &, int Before,
                                                                         bool)
{
    // The bar is checked before the type, so a deleted bar reports that even when the type is also
    // refused.
    auto bar = live();
    if (Type != Outlook::msoControlButton)
        throw ComError(ComError::OperationFailed, QStringLiteral("CommandBarControls.Add"),
                       QStringLiteral("Only buttons can be added here."));
    // The new button takes the Id as given and an empty caption; Parameter and Temporary are
    // ignored.
    auto button = std::make_shared<HostCommandBarButton>(bar, Id, QString());
    bar->addButton(button, Before);
    return button;
}

int HostCommandBarControls::Count()
{
    return static_cast<int>(live()->buttons().size());
}

std::shared_ptr<Outlook::ICommandBarControl> HostCommandBarControls::Item(int Index)
{
    const auto buttons = live()->buttons();
    // Valid indexes run from 1 to Count, so Item(1) is the first button.
    if (Index < 1 || Index > buttons.size())
        throw ComError(ComError::OperationFailed, QStringLiteral("CommandBarControls.Item"),
                       QStringLiteral("Invalid index."));
    return buttons.at(Index - 1);
}
