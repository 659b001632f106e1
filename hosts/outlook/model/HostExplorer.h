#pragma once

#include "OutlookObjectModel.h"

// Outlook's main window as the object model shows it: only its Close event.
class HostExplorer : public Outlook::IExplorer
{
public:
    void *QueryInterface(std::string_view iid) override { return comQuery<Outlook::IExplorer>(this, iid); }
    ComEvent<> &Close() override { return m_close; }
    void raiseClose() { m_close.raise(); }

private:
    ComEvent<> m_close;
};
