#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QHash>
#include <QObject>

class OutlookExpressHost;
class QLocalSocket;

// One plug-in's hook library, attached through the endpoint: answers its
// calls from the host's state and raises the host's events to it. Everything
// it sends is checked before the host acts on it.
class PluginLink : public QObject
{
    Q_OBJECT
public:
    PluginLink(QLocalSocket *socket, OutlookExpressHost &host, QObject *parent = nullptr);

    bool attached() const { return m_attached; }
    bool connected() const;

    void announceWindow(qint32 window);
    void announceClick(qint32 window, quint32 button);
    // False when no plug-in listens for Send: the message leaves at once.
    bool askSend(qint32 window);

signals:
    void attachedNow();
    void gone();

private:
    void readAvailable();
    void handle(const QCborMap &frame);
    void reply(qint64 sequence, int result, const QCborMap &extra = {});
    void event(const QCborMap &message);
    void drop();

    QLocalSocket *m_socket;
    OutlookExpressHost &m_host;
    QByteArray m_buffer;
    bool m_attached = false;
    bool m_rooted = false;
    bool m_gone = false;
    qint64 m_lastEvent = 0;
    QHash<qint64, qint32> m_pendingSends;
};
