#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

class OutlookExpressHost;
class frmOutlookExpress;
class QSocketNotifier;

// Lets a test or a script work the simulated Outlook Express as a user would:
// one JSON command per line on standard input, one JSON line per reply and per
// event on standard output (started with --driven). Every command goes through
// the same host operations as the windows.
class HostDriver : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxLine = 32 * 1024 * 1024;

    HostDriver(OutlookExpressHost &host, frmOutlookExpress &windows, QObject *parent = nullptr);

    void start();

private:
    void readInput();
    void execute(const QJsonObject &command);
    void write(const QJsonObject &line);
    QJsonObject state(qint32 window) const;
    QJsonObject buttons() const;

    OutlookExpressHost &m_host;
    frmOutlookExpress &m_windows;
    QSocketNotifier *m_input = nullptr;
    QByteArray m_buffer;
};
