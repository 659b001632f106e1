#pragma once

#include "OutlookObjectModel.h"

// One resolved recipient of a message: the name shown and the address.
class HostRecipient : public Outlook::IRecipient
{
public:
    HostRecipient(QString name, QString address)
        : m_name(std::move(name))
        , m_address(std::move(address))
    {
    }
    void *QueryInterface(std::string_view iid) override { return comQuery<Outlook::IRecipient>(this, iid); }
    QString Name() override { return m_name; }
    QString Address() override { return m_address; }

private:
    QString m_name;
    QString m_address;
};
