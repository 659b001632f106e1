/*
 * Implements the command bars of one message window. create() builds the collection with its
 * built-in "Standard" bar holding the attach button. Add appends the bars add-ins create, and a
 * bar's Delete removes it again through remove(). notifyChanged raises the changed event after
 * each of these list changes, and bars and buttons forward their own changes here too.
 */
#include "HostCommandBars.h"

#include "HostCommandBar.h"
#include "HostCommandBarButton.h"

std::shared_ptr<HostCommandBars> HostCommandBars::create()
{
    // The constructor is private, so create() is the only way to get a collection, and it always
    // comes with the Standard bar.
    std::shared_ptr<HostCommandBars> bars(new HostCommandBars);
    // Built in, so this bar starts visible and cannot be deleted.
    auto standard = std::make_shared<HostCommandBar>(bars, QStringLiteral("Standard"), Outlook::msoBarTop, true);
    bars->m_attach = std::make_shared<HostCommandBarButton>(standard, Outlook::kAttachFileControlId,
                                                             QStringLiteral("Attach File..."));
    bars->m_attach->setStyle(Outlook::msoButtonCaption);
    // Before 0 appends, so the attach button is the bar's only button.
    standard->addButton(bars->m_attach, 0);
    bars->m_bars.append(standard);
    return bars;
}

void *HostCommandBars::QueryInterface(std::string_view iid)
{
    return comQuery<Outlook::ICommandBars>(this, iid);
}

std::shared_ptr<Outlook::ICommandBar> HostCommandBars::Add(const QString &Name, int Position, bool MenuBar, bool)
{
    if (MenuBar)
        throw ComError(ComError::OperationFailed, QStringLiteral("CommandBars.Add"),
                       QStringLiteral("A message window has one menu bar."));
    // Outlook refuses a second bar of the same name in one window.
    for (const auto &bar : std::as_const(m_bars)) {
        // Names are compared without regard to case, so "MyBar" also clashes with "mybar".
        if (bar->Name().compare(Name, Qt::CaseInsensitive) == 0)
            throw ComError(ComError::OperationFailed, QStringLiteral("CommandBars.Add"),
                           QStringLiteral("A command bar named %1 already exists.").arg(Name));
    }
    // Temporary is ignored; the new bar is not built in, so it starts hidden.
    auto bar = std::make_shared<HostCommandBar>(shared_from_this(), Name, Position, false);
    m_bars.append(bar);
    notifyChanged();
    return bar;
}

std::shared_ptr<Outlook::ICommandBarControl> HostCommandBars::FindControl(int Type, int Id, const QString &Tag,
                                                                          bool visibleOnly)
{
    for (const auto &bar : std::as_const(m_bars)) {
        for (const auto &button : bar->buttons()) {
            // A zero Type or Id and an empty Tag match anything. visibleOnly looks at the button
            // only, not its bar. The first match in bar order, then button order, is returned, or
            // null if none matches.
            if ((Type == 0 || button->Type() == Type) && (Id == 0 || button->Id() == Id)
                && (Tag.isEmpty() || button->Tag() == Tag) && (!visibleOnly || button->Visible()))
                return button;
        }
    }
    return nullptr;
}

int HostCommandBars::Count()
{
    return static_cast<int>(m_bars.size());
}

std::shared_ptr<Outlook::ICommandBar> HostCommandBars::Item(int Index)
{
    // Valid indexes run from 1 to Count.
    if (Index < 1 || Index > m_bars.size())
        throw ComError(ComError::OperationFailed, QStringLiteral("CommandBars.Item"), QStringLiteral("Invalid index."));
    return m_bars.at(Index - 1);
}

int HostCommandBars::indexOf(const HostCommandBar *bar) const
{
    for (int i = 0; i < m_bars.size(); ++i) {
        // Bars are matched by object identity, not by name; the result is 1-based, and 0 means not
        // found.
        if (m_bars.at(i).get() == bar)
            return i + 1;
    }
    return 0;
}

void HostCommandBars::remove(const HostCommandBar *bar)
{
    const int index = indexOf(bar);
    if (index > 0) {
        // Kept alive until the change is told: the caller may be the bar itself.
        const auto keep = m_bars.takeAt(index - 1);
        notifyChanged();
    }
}
