#pragma once

#include "OutlookObjectModel.h"

#include <QList>
#include <QStringList>

// A message's resolved recipients, built from the To and Cc lines: entries
// separated by ";" or "," (outside quotes and angle brackets), each either a
// bare address or a display name with the address in angle brackets.
class HostRecipients : public Outlook::IRecipients
{
public:
    struct Entry
    {
        QString name;
        QString address;
    };

    explicit HostRecipients(const QStringList &lines);
    static QList<Entry> parse(const QString &line);

    void *QueryInterface(std::string_view iid) override;
    int Count() override;
    std::shared_ptr<Outlook::IRecipient> Item(int Index) override;

private:
    QList<Entry> m_entries;
};
