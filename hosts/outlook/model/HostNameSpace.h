#pragma once

#include "OutlookObjectModel.h"

// The MAPI namespace: the add-in opens it and asks nothing more of it.
class HostNameSpace : public Outlook::INameSpace
{
public:
    void *QueryInterface(std::string_view iid) override { return comQuery<Outlook::INameSpace>(this, iid); }
    QString Type() override { return QStringLiteral("MAPI"); }
};
