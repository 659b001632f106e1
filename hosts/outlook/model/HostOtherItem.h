#pragma once

#include "OutlookObjectModel.h"

// An item that is not an e-mail: a contact or a meeting request. It answers
// only for itself, so an add-in asking for a mail item gets none.
class HostOtherItem : public ComObject
{
public:
    static constexpr std::string_view IID = "Outlook.OtherItem";

    HostOtherItem(int objectClass, QString title)
        : m_class(objectClass)
        , m_title(std::move(title))
    {
    }
    void *QueryInterface(std::string_view iid) override { return comQuery<HostOtherItem>(this, iid); }
    int Class() const { return m_class; }
    QString title() const { return m_title; }

private:
    int m_class;
    QString m_title;
};
