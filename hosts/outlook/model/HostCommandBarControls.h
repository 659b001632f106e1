/*
 * Declares the Controls collection that add-ins get from CommandBar.Controls; it stores only a
 * weak reference to its bar.
 */
#pragma once

#include "OutlookObjectModel.h"

class HostCommandBar;

// The Controls collection of one bar; raises once the bar was deleted.
class HostCommandBarControls : public Outlook::ICommandBarControls
{
public:
    explicit HostCommandBarControls(const std::shared_ptr<HostCommandBar> &bar);

    void *QueryInterface(std::string_view iid) override;
    std::shared_ptr<Outlook::ICommandBarControl> Add(int Type, int Id, const QVariant &Parameter, int Before,
                                                     bool Temporary) override;
    int Count() override;
    std::shared_ptr<Outlook::ICommandBarControl> Item(int Index) override;

private:
    // Returns the bar or raises when it is destroyed or deleted.
    std::shared_ptr<HostCommandBar> live();

    std::weak_ptr<HostCommandBar> m_bar;
};
