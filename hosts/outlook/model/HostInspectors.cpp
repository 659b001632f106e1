/*
 * Implements the collection of open windows, kept in the order they were added. Item counts from 1
 * and raises outside 1 to Count.
 */
#include "HostInspectors.h"

#include "HostInspector.h"

void *HostInspectors::QueryInterface(std::string_view iid)
{
    return comQuery<Outlook::IInspectors>(this, iid);
}

int HostInspectors::Count()
{
    return static_cast<int>(m_open.size());
}

std::shared_ptr<Outlook::IInspector> HostInspectors::Item(int Index)
{
    if (Index < 1 || Index > m_open.size())
        throw ComError(ComError::OperationFailed, QStringLiteral("Inspectors.Item"),
                       QStringLiteral("Array index out of bounds."));
    return m_open.at(Index - 1);
}

void HostInspectors::add(const std::shared_ptr<HostInspector> &inspector)
{
    m_open.append(inspector);
    // NewInspector is raised after the append, so handlers already see the new window in Count and
    // Item.
    m_newInspector.raise(inspector);
}
