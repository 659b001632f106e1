/*
 * Declares the list of open windows. add appends a window and raises NewInspector; remove drops
 * every entry equal to the pointer given.
 */
#pragma once

#include "OutlookObjectModel.h"

#include <QList>

class HostMessageWindow;

// The open message windows, in the order they were opened.
class HostMessageWindowList : public Outlook::IInspectors
{
public:
    void *QueryInterface(std::string_view iid) override;
    int Count() override;
    std::shared_ptr<Outlook::IInspector> Item(int Index) override;
    ComEvent<std::shared_ptr<Outlook::IInspector>> &NewInspector() override { return m_newInspector; }

    // Returned by value, so a later add or remove does not change a list already handed out.
    QList<std::shared_ptr<HostMessageWindow>> open() const { return m_open; }
    void add(const std::shared_ptr<HostMessageWindow> &inspector);
    void remove(const std::shared_ptr<HostMessageWindow> &inspector) { m_open.removeAll(inspector); }

private:
    QList<std::shared_ptr<HostMessageWindow>> m_open;
    ComEvent<std::shared_ptr<Outlook::IInspector>> m_newInspector;
};
