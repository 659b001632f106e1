/*
 * Turns To and Cc lines into recipient entries. parse splits a line at separators that lie outside
 * quotes and brackets, and entryFrom splits each piece into a name and an address. Item builds a
 * new HostRecipient from the stored entry on each call.
 */
#include "HostRecipients.h"

#include "HostRecipient.h"

namespace {

// Uses the last '<' and '>'. For example, '"A B" <a@b>' gives name A B and address a@b. A piece
// without brackets serves as both name and address, and an empty name falls back to the address.
HostRecipients::Entry entryFrom(QString text)
{
    text = text.trimmed();
    const int open = text.lastIndexOf(QLatin1Char('<'));
    const int close = text.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open) {
        QString name = text.left(open).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        const QString address = text.mid(open + 1, close - open - 1).trimmed();
        return {name.isEmpty() ? address : name, address};
    }
    return {text, text};
}

} // namespace

HostRecipients::HostRecipients(const QStringList &lines)
{
    for (const QString &line : lines)
        m_entries += parse(line);
}

QList<HostRecipients::Entry> HostRecipients::parse(const QString &line)
{
    QList<Entry> entries;
    QString current;
    bool quoted = false;
    int angle = 0;
    // Pieces that are only whitespace are dropped, so 'a;;b' and 'a;b;' each give two entries.
    auto flush = [&] {
        if (!current.trimmed().isEmpty())
            entries.append(entryFrom(current));
        current.clear();
    };
    for (const QChar c : line) {
        // Any quote toggles the quoted state, even inside brackets. A '>' with no open '<' leaves
        // the count at 0.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char('<') && !quoted)
            ++angle;
        else if (c == QLatin1Char('>') && !quoted && angle > 0)
            --angle;
        if ((c == QLatin1Char(';') || c == QLatin1Char(',')) && !quoted && angle == 0) {
            flush();
            continue;
        }
        current += c;
    }
    flush();
    return entries;
}

void *HostRecipients::QueryInterface(std::string_view iid)
{
    return comQuery<Outlook::IRecipients>(this, iid);
}

int HostRecipients::Count()
{
    return static_cast<int>(m_entries.size());
}

std::shared_ptr<Outlook::IRecipient> HostRecipients::Item(int Index)
{
    if (Index < 1 || Index > m_entries.size())
        throw ComError(ComError::OperationFailed, QStringLiteral("Recipients.Item"),
                       QStringLiteral("Array index out of bounds."));
    const Entry &entry = m_entries.at(Index - 1);
    return std::make_shared<HostRecipient>(entry.name, entry.address);
}
