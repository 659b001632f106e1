#pragma once

#include "Extensibility.h"

// The host's record of one add-in, as OnConnection receives it.
class HostAddIn : public IAddIn
{
public:
    HostAddIn(QString progId, QString description)
        : m_progId(std::move(progId))
        , m_description(std::move(description))
    {
    }
    void *QueryInterface(std::string_view iid) override { return comQuery<IAddIn>(this, iid); }
    QString ProgId() override { return m_progId; }
    QString Description() override { return m_description; }

private:
    QString m_progId;
    QString m_description;
};
