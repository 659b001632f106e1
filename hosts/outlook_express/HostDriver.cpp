/*
 * Drives the simulated Outlook Express over standard input and output. start connects the host's
 * signals to event lines and starts watching standard input. readInput cuts the incoming bytes
 * into newline-ended JSON commands. execute runs each command through the host's operations and
 * writes one reply line per command. Every line goes out through write, which flushes it at once.
 */
#include "HostDriver.h"

#include "OutlookExpressHost.h"
#include "frmOutlookExpress.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

HostDriver::HostDriver(OutlookExpressHost &host, frmOutlookExpress &windows, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_windows(windows)
{
}

void HostDriver::start()
{
    // Connected before 'ready' is written, so no event that follows that line is missed.
    connect(&m_host, &OutlookExpressHost::attachedChanged, this, [this](bool attached) {
        write({{"event", attached ? "attached" : "detached"}});
    });
    connect(&m_host, &OutlookExpressHost::toolbarChanged, this, [this] {
        QJsonObject line = buttons();
        line.insert("event", "toolbar");
        write(line);
    });
    connect(&m_host, &OutlookExpressHost::messageSent, this, [this](qint32 id, const QString &file) {
        write({{"event", "sent"}, {"window", id}, {"file", file}});
    });
    connect(&m_host, &OutlookExpressHost::sendHeld, this, [this](qint32 id) {
        write({{"event", "held"}, {"window", id}});
    });
    // readInput runs only when standard input has something to read.
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &HostDriver::readInput);
    write({{"event", "ready"}});
}

void HostDriver::readInput()
{
    char chunk[65536];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // Zero is end of input and a negative value is a read error; both quit. The notifier is
    // disabled first so that it stops firing on the closed input.
    if (got <= 0) {
        // The driver went away: so does this Outlook Express.
        m_input->setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    m_buffer.append(chunk, got);
    // Each complete line is taken out of the buffer before it runs, and a partial line waits for
    // the next read. A line that is not a JSON object gets an error line, and the lines after it
    // still run.
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (!document.isObject()) {
            write({{"error", "not a JSON object: " + error.errorString()}});
            continue;
        }
        execute(document.object());
    }
    // Checked only after all complete lines are gone, so only a partial line longer than kMaxLine
    // is dropped. The rest of that line, when it arrives, then fails as a line of its own.
    if (m_buffer.size() > kMaxLine) {
        m_buffer.clear();
        write({{"error", "line too long"}});
    }
}

void HostDriver::write(const QJsonObject &line)
{
    // Compact form keeps each object on one line, which the one-message-per-line protocol needs.
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QJsonObject HostDriver::buttons() const
{
    QJsonArray list;
    for (const OutlookExpressHost::Button &button : m_host.visibleButtons()) {
        // 'picture' tells whether the bitmap loaded; for a null image, width and height are 0.
        list.append(QJsonObject{{"id", qint64(button.id)},
                                {"caption", button.caption},
                                {"bitmap", button.bitmapPath},
                                {"picture", !button.bitmap.isNull()},
                                {"width", button.bitmap.width()},
                                {"height", button.bitmap.height()}});
    }
    return {{"buttons", list}, {"large", m_host.largeButtons()}};
}

QJsonObject HostDriver::state(qint32 id) const
{
    const OutlookExpressHost::Window *window = m_host.window(id);
    // An unknown window answers only exists false, without the toolbar.
    if (!window)
        return {{"exists", false}};
    QJsonObject out = buttons();
    out.insert("exists", true);
    out.insert("style", window->style);
    out.insert("to", window->to);
    out.insert("subject", window->subject);
    out.insert("body", window->html);
    out.insert("sending", window->sending);
    out.insert("note", window->note);
    return out;
}

void HostDriver::execute(const QJsonObject &command)
{
    const QString name = command.value("cmd").toString();
    // A missing 'window' reads as 0, which no message window has; grab takes 0 to mean the main
    // window.
    const qint32 window = command.value("window").toInt();
    QJsonObject reply{{"reply", name}};
    if (name == "new") {
        reply.insert("window", m_host.newMessage());
    } else if (name == "open-sent") {
        reply.insert("window", m_host.openSent(command.value("file").toString()));
    } else if (name == "set") {
        if (command.contains("to"))
            m_host.setTo(window, command.value("to").toString());
        if (command.contains("subject"))
            m_host.setSubject(window, command.value("subject").toString());
        if (command.contains("body"))
            m_host.setBody(window, command.value("body").toString());
    } else if (name == "click") {
        const QList<OutlookExpressHost::Button> shown = m_host.visibleButtons();
        // 'clicked' is true only when a button is shown and the window exists. The click always
        // goes to the first visible button.
        reply.insert("clicked", !shown.isEmpty() && m_host.window(window));
        if (!shown.isEmpty())
            m_host.clickButton(window, shown.first().id);
    } else if (name == "send") {
        m_host.send(window);
    } else if (name == "close") {
        m_host.closeWindow(window);
    } else if (name == "state") {
        const QJsonObject details = state(window);
        for (auto it = details.begin(); it != details.end(); ++it)
            reply.insert(it.key(), it.value());
    } else if (name == "grab") {
        // A picture of the window as it is drawn now, for people to look at.
        QWidget *shown = window ? m_windows.messageWindow(window) : &m_windows;
        reply.insert("saved", shown && shown->grab().save(command.value("file").toString(), "PNG"));
    } else if (name == "sent") {
        reply.insert("files", QJsonArray::fromStringList(m_host.sentItems().files()));
    } else if (name == "quit") {
        // Written here because the early return skips the write at the end.
        write(reply);
        QCoreApplication::quit();
        return;
    } else {
        reply.insert("error", "unknown command");
    }
    write(reply);
}
