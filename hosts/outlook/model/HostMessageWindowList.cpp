/*
 * Serves the open message windows through Inspectors. Item counts from 1 and throws an
 * out-of-bounds error for any index outside 1 to Count.
 */
#include "HostMessageWindowList.h"

#include "HostMessageWindow.h"

void *HostMessageWindowList::QueryInterface(std::string_view iid)
{
    return comQuery<Outlook::IInspectors>(this, iid);
}

int HostMessageWindowList::Count()
{
    return static_cast<int>(m_open.size());
}

std::shared_ptr<Outlook::IInspector> HostMessageWindowList::Item(int Index)
{
    if (Index < 1 || Index > m_open.size())
        throw ComError(ComError::OperationFailed, QStringLiteral("Inspectors.Item"),
                       QStringLiteral("Array index out of bounds."));
    return m_open.at(Index - 1);
}

void HostMessageWindowList::add(const std::shared_ptr<HostMessageWindow> &inspector)
{
    m_open.append(inspector);
    // Raised after the append, so a NewInspector handler already finds the window through Count
    // and Item.
    m_newInspector.raise(inspector);
}
