/*
 * Drives a helper program started with "--driven" through newline-delimited JSON on its standard
 * input and output. start() launches it and waits for a "ready" event. readLines() runs when
 * output arrives and sorts each complete line into replies (with "reply" or "error") or events
 * (with "event"). command() writes one compact JSON line and waits for a reply, while takeEvent,
 * send and waitForButton wait for matching events. All waits go through runUntil with a condition
 * and a timeout in milliseconds.
 */
#include "DrivenOutlookExpress.h"

#include "EventLoop.h"

#include <QJsonArray>
#include <QJsonDocument>

DrivenOutlookExpress::DrivenOutlookExpress() = default;

DrivenOutlookExpress::~DrivenOutlookExpress()
{
    // Kills a process that is still running so it does not outlive this object.
    kill();
}

bool DrivenOutlookExpress::start()
{
    // Any earlier process is killed before a new one replaces it.
    kill();
    m_process = std::make_unique<QProcess>();
    // Separate channels keep standard error out of the JSON stream; errorOutput reads it on its
    // own.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { readLines(); });
    m_process->start(QStringLiteral(PORVALO_OE_HOST_BINARY), {QStringLiteral("--driven")});
    // Starting must succeed within 10 s, and the "ready" event must then arrive within takeEvent's
    // timeout.
    if (!m_process->waitForStarted(10000))
        return false;
    return takeEvent(QStringLiteral("ready"));
}

bool DrivenOutlookExpress::isRunning() const
{
    // False both before start() and after the process has ended.
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool DrivenOutlookExpress::quit()
{
    if (!isRunning())
        return true;
    // The reply to quit is ignored; success means the process ends within 10 s.
    command({{"cmd", "quit"}});
    return runUntil([this] { return !isRunning(); }, 10000);
}

void DrivenOutlookExpress::kill()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // m_process is kept after the kill, so errorOutput can still read what the process wrote.
        m_process->waitForFinished(5000);
    }
}

QString DrivenOutlookExpress::errorOutput() const
{
    return m_process ? QString::fromUtf8(m_process->readAllStandardError()) : QString();
}

void DrivenOutlookExpress::readLines()
{
    // A read can end mid-line, so output is appended to the buffer and only complete lines are
    // taken; a partial tail waits for the next call.
    m_buffer += m_process->readAllStandardOutput();
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
        // A line that is not a JSON object parses to an empty object, matches neither branch and
        // is dropped.
        const QJsonObject line = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        if (line.contains("reply") || line.contains("error"))
            m_replies.append(line);
        else if (line.contains("event"))
            m_events.append(line);
    }
}

QJsonObject DrivenOutlookExpress::command(const QJsonObject &command, int timeoutMs)
{
    if (!isRunning())
        return {};
    // Old replies are cleared so a late reply to an earlier command is not taken as this one's.
    m_replies.clear();
    m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    // Returns an empty object on timeout, or when the process ended without replying.
    if (!runUntil([this] { return !m_replies.isEmpty() || !isRunning(); }, timeoutMs) || m_replies.isEmpty())
        return {};
    return m_replies.takeFirst();
}

bool DrivenOutlookExpress::takeEvent(const QString &name, QJsonObject *event, int timeoutMs)
{
    // Records the index of the first event with the name; only that event is removed, and later
    // ones stay queued.
    qsizetype found = -1;
    const bool seen = runUntil(
        [&] {
            for (qsizetype i = 0; i < m_events.size(); ++i) {
                if (m_events.at(i).value("event").toString() == name) {
                    found = i;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (!seen)
        return false;
    const QJsonObject taken = m_events.takeAt(found);
    if (event)
        *event = taken;
    return true;
}

qint32 DrivenOutlookExpress::newMessage()
{
    // The window number comes from the reply; without a reply toInt gives 0.
    return command({{"cmd", "new"}}).value("window").toInt();
}

void DrivenOutlookExpress::set(qint32 window, const QJsonObject &fields)
{
    // The fields are copied, then "cmd" and "window" overwrite any keys of the same name.
    QJsonObject line = fields;
    line.insert("cmd", "set");
    line.insert("window", window);
    command(line);
}

QJsonObject DrivenOutlookExpress::state(qint32 window)
{
    return command({{"cmd", "state"}, {"window", window}});
}

bool DrivenOutlookExpress::click(qint32 window)
{
    // False also when no reply came.
    return command({{"cmd", "click"}, {"window", window}}).value("clicked").toBool();
}

QJsonObject DrivenOutlookExpress::send(qint32 window, int timeoutMs)
{
    // The command's reply is ignored; completion is the "sent" or "held" event for this window,
    // and events for other windows stay queued.
    command({{"cmd", "send"}, {"window", window}});
    qsizetype found = -1;
    const bool seen = runUntil(
        [&] {
            for (qsizetype i = 0; i < m_events.size(); ++i) {
                const QJsonObject event = m_events.at(i);
                const QString name = event.value("event").toString();
                if ((name == "sent" || name == "held") && event.value("window").toInt() == window) {
                    found = i;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    // An empty object means neither event arrived within the timeout.
    return seen ? m_events.takeAt(found) : QJsonObject();
}

bool DrivenOutlookExpress::waitForButton(const QString &caption, QJsonObject *button, int timeoutMs)
{
    // runUntil asks its condition once more at the end: it must not change anything.
    QJsonObject found;
    const bool seen = runUntil(
        [&] {
            for (const QJsonObject &event : std::as_const(m_events)) {
                if (event.value("event").toString() != "toolbar")
                    continue;
                for (const QJsonValue &shown : event.value("buttons").toArray()) {
                    if (shown.toObject().value("caption").toString() == caption) {
                        found = shown.toObject();
                        return true;
                    }
                }
            }
            return false;
        },
        timeoutMs);
    // Every toolbar event is dropped, whether or not the caption was found, so the next wait sees
    // only toolbars reported after this one.
    m_events.removeIf([](const QJsonObject &event) { return event.value("event").toString() == "toolbar"; });
    if (button)
        *button = found;
    return seen;
}
