#pragma once

#include "OutlookObjectModel.h"

// A message's own attachments as the object model counts them.
class HostAttachments : public Outlook::IAttachments
{
public:
    explicit HostAttachments(int count)
        : m_count(count)
    {
    }
    void *QueryInterface(std::string_view iid) override { return comQuery<Outlook::IAttachments>(this, iid); }
    int Count() override { return m_count; }

private:
    int m_count;
};
