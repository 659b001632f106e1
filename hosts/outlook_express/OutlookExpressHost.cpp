/*
 * Keeps the simulated Outlook Express: its message windows by id, the plug-in's toolbar buttons
 * and a link to one plug-in over a local socket. start takes a lock file and listens on the hook
 * endpoint. Each new window and each button click is announced to the link, which is also asked
 * before a send. A send ends in finishSend, which stores the message and closes the window, or in
 * a held-back note. When the plug-in goes, its buttons vanish and pending sends go out.
 */
#include "OutlookExpressHost.h"

#include "OEHookWire.h"
#include "PluginLink.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {

// The body a new message starts with, as Outlook Express writes it.
const QString kNewMessageHtml = QStringLiteral(
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<HTML><HEAD>\r\n"
    "<META http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n</HEAD>\r\n"
    "<BODY bgColor=#ffffff>\r\n<DIV><FONT face=Arial size=2></FONT>&nbsp;</DIV></BODY></HTML>\r\n");

constexpr qint64 kMaxBitmapBytes = 4 * 1024 * 1024;

// A plug-in names its pictures by path; only a modest picture file is read.
QImage loadBitmap(const QString &path)
{
    const QFileInfo file(path);
    // A relative path, a missing file or one over 4 MiB gives a null image. So does a picture
    // whose header gives more than 256 pixels on a side, and its pixels are then never decoded.
    if (!file.isAbsolute() || !file.isFile() || file.size() > kMaxBitmapBytes)
        return QImage();
    QImageReader reader(path);
    if (reader.size().width() > 256 || reader.size().height() > 256)
        return QImage();
    return reader.read();
}

} // namespace

OutlookExpressHost::OutlookExpressHost(const QString &sentFolder, QObject *parent)
    : QObject(parent)
    , m_sent(sentFolder)
    , m_lock(new QLockFile(OEHookWire::endpointPath() + QStringLiteral(".lock")))
{
    // With 0, the lock is never treated as stale because of its age alone.
    m_lock->setStaleLockTime(0);
}

OutlookExpressHost::~OutlookExpressHost()
{
    // Disconnected first so that the link's signals, such as gone, do not reach a host being
    // destroyed.
    if (m_link)
        m_link->disconnect(this);
    if (m_server)
        m_server->close();
    delete m_lock;
}

bool OutlookExpressHost::start()
{
    // tryLock(0) gives up at once, so a second host returns false without touching the endpoint.
    if (!m_lock->tryLock(0))
        return false;
    const QString path = OEHookWire::endpointPath();
    // A socket file left behind would make listen fail. It is removed only while the lock is held,
    // so a running host's endpoint is not taken away.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_lock->unlock();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &OutlookExpressHost::acceptPlugin);
    return true;
}

void OutlookExpressHost::acceptPlugin()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // One plug-in at a time, as Outlook Express takes one hook.
        if (m_link && m_link->connected()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_link) {
            m_link->disconnect(this);
            m_link->deleteLater();
        }
        m_link = new PluginLink(socket, *this, this);
        connect(m_link, &PluginLink::attachedNow, this, [this] { emit attachedChanged(true); });
        connect(m_link, &PluginLink::gone, this, &OutlookExpressHost::pluginGone);
    }
}

void OutlookExpressHost::pluginGone()
{
    // Restores the toolbar as it is before any plug-in: hidden, without buttons, large.
    m_buttons.clear();
    m_toolbarShown = false;
    m_largeButtons = true;
    // Messages that waited for the plug-in's word leave as they are.
    for (const qint32 id : m_windows.keys()) {
        if (m_windows.value(id).sending)
            finishSend(id);
    }
    emit toolbarChanged();
    emit attachedChanged(false);
}

bool OutlookExpressHost::pluginAttached() const
{
    return m_link && m_link->attached() && m_link->connected();
}

OutlookExpressHost::Window *OutlookExpressHost::find(qint32 id)
{
    const auto found = m_windows.find(id);
    return found == m_windows.end() ? nullptr : &found.value();
}

const OutlookExpressHost::Window *OutlookExpressHost::window(qint32 id) const
{
    const auto found = m_windows.constFind(id);
    return found == m_windows.cend() ? nullptr : &found.value();
}

qint32 OutlookExpressHost::open(const Window &window)
{
    Window opened = window;
    // Window ids start well away from 0, which a plug-in may use as "none".
    opened.id = 1000 + ++m_lastWindowId;
    m_windows.insert(opened.id, opened);
    emit windowOpened(opened.id);
    if (m_link)
        m_link->announceWindow(opened.id);
    return opened.id;
}

qint32 OutlookExpressHost::newMessage()
{
    Window window;
    window.style = kStyleNewMessage;
    window.html = kNewMessageHtml;
    return open(window);
}

qint32 OutlookExpressHost::openSent(const QString &path)
{
    SentItems::Message message;
    // An unreadable file opens no window and returns 0.
    if (!SentItems::read(path, &message))
        return 0;
    Window window;
    window.style = kStyleRead;
    window.to = message.to;
    window.subject = message.subject;
    window.html = message.html;
    return open(window);
}

void OutlookExpressHost::setTo(qint32 id, const QString &to)
{
    // Only a new message that is not being sent takes edits; read windows and unknown ids ignore
    // them.
    if (Window *window = find(id); window && window->style == kStyleNewMessage && !window->sending) {
        window->to = to;
        emit windowChanged(id);
    }
}

void OutlookExpressHost::setSubject(qint32 id, const QString &subject)
{
    if (Window *window = find(id); window && window->style == kStyleNewMessage && !window->sending) {
        window->subject = subject;
        emit windowChanged(id);
    }
}

void OutlookExpressHost::setBody(qint32 id, const QString &html)
{
    if (Window *window = find(id); window && window->style == kStyleNewMessage && !window->sending) {
        window->html = html;
        emit windowChanged(id);
    }
}

bool OutlookExpressHost::setBodyFromPlugin(qint32 id, const QString &html)
{
    // Unlike setBody, this also replaces the body while the message is being sent.
    Window *window = find(id);
    if (!window || window->style != kStyleNewMessage)
        return false;
    window->html = html;
    emit windowChanged(id);
    return true;
}

void OutlookExpressHost::clickButton(qint32 id, quint32 buttonId)
{
    if (!find(id))
        return;
    // Only a button shown now is announced; with the toolbar hidden, visibleButtons is empty.
    for (const Button &button : visibleButtons()) {
        if (button.id == buttonId && m_link)
            m_link->announceClick(id, buttonId);
    }
}

void OutlookExpressHost::send(qint32 id)
{
    Window *window = find(id);
    if (!window || window->style != kStyleNewMessage || window->sending)
        return;
    window->sending = true;
    window->note = tr("Sending…");
    emit windowChanged(id);
    // Without a link, or when askSend returns false, the message is stored at once. Otherwise it
    // stays in the sending state until sendDecided is called or the plug-in goes.
    if (!m_link || !m_link->askSend(id))
        finishSend(id);
}

void OutlookExpressHost::sendDecided(qint32 id, bool holdBack)
{
    Window *window = find(id);
    // A late or repeated decision for a window that is not sending is ignored.
    if (!window || !window->sending)
        return;
    if (!holdBack) {
        finishSend(id);
        return;
    }
    window->sending = false;
    window->note = tr("A plug-in held this message back; it has not been sent.");
    emit windowChanged(id);
    emit sendHeld(id);
}

void OutlookExpressHost::finishSend(qint32 id)
{
    Window *window = find(id);
    if (!window)
        return;
    // An empty name means storing failed; the window stays open and editable, with a note naming
    // the folder.
    const QString file = m_sent.store({window->to, window->subject, window->html});
    if (file.isEmpty()) {
        window->sending = false;
        window->note = tr("The message could not be stored in %1.").arg(m_sent.folder());
        emit windowChanged(id);
        return;
    }
    m_windows.remove(id);
    emit windowClosed(id);
    emit messageSent(id, file);
}

void OutlookExpressHost::closeWindow(qint32 id)
{
    // Closing an unknown id emits nothing.
    if (m_windows.remove(id) > 0)
        emit windowClosed(id);
}

QList<OutlookExpressHost::Button> OutlookExpressHost::visibleButtons() const
{
    return m_toolbarShown ? m_buttons : QList<Button>();
}

bool OutlookExpressHost::toolbarSetting(qint32 toolbarId, const QString &name, bool value)
{
    // Only the message toolbar has settings; any other toolbar or name returns false without a
    // signal.
    if (toolbarId != kMessageToolbarId)
        return false;
    if (name == QLatin1String("shown"))
        m_toolbarShown = value;
    else if (name == QLatin1String("large"))
        m_largeButtons = value;
    else
        return false;
    emit toolbarChanged();
    return true;
}

bool OutlookExpressHost::placeButton(quint32 id, qint32 toolbarId, const QString &caption, const QString &bitmap,
                                     const QString &hot)
{
    if (toolbarId != kMessageToolbarId || caption.isEmpty())
        return false;
    // An id already in use is replaced, and the new button goes to the end.
    removeButton(id);
    Button button{id, caption, bitmap, loadBitmap(bitmap), loadBitmap(hot)};
    m_buttons.append(button);
    emit toolbarChanged();
    return true;
}

void OutlookExpressHost::removeButton(quint32 id)
{
    // Walks backwards so that removeAt skips nothing. Each match emits toolbarChanged, so
    // re-placing an existing id emits twice.
    for (qsizetype i = m_buttons.size() - 1; i >= 0; --i) {
        if (m_buttons.at(i).id == id) {
            m_buttons.removeAt(i);
            emit toolbarChanged();
        }
    }
}
