#pragma once

#include "SentItems.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class PluginLink;
class QLocalServer;
class QLockFile;

// The simulated Outlook Express, without its windows: the open message
// windows and their messages, the message-window toolbar with the buttons a
// plug-in placed, Send, and the endpoint through which the hook library of a
// plug-in attaches. The widgets and the test driver both work through it.
class OutlookExpressHost : public QObject
{
    Q_OBJECT
public:
    static constexpr qint32 kStyleNewMessage = 2;
    static constexpr qint32 kStyleRead = 1;
    static constexpr qint32 kMessageToolbarKind = 2;
    static constexpr qint32 kMessageToolbarId = 40002;

    struct Window
    {
        qint32 id = 0;
        qint32 style = kStyleNewMessage;
        QString to;
        QString subject;
        QString html;
        bool sending = false;
        QString note; // what the window's status line says
    };

    struct Button
    {
        quint32 id = 0;
        QString caption;
        QString bitmapPath;
        QImage bitmap;
        QImage hotBitmap;
    };

    explicit OutlookExpressHost(const QString &sentFolder = QString(), QObject *parent = nullptr);
    ~OutlookExpressHost() override;

    // Takes the endpoint; false when another Outlook Express holds it.
    bool start();

    // The user's side.
    qint32 newMessage();
    qint32 openSent(const QString &path);
    void setTo(qint32 window, const QString &to);
    void setSubject(qint32 window, const QString &subject);
    void setBody(qint32 window, const QString &html);
    void clickButton(qint32 window, quint32 buttonId);
    // Asks the plug-in first; the message leaves when it agrees or is gone.
    void send(qint32 window);
    void closeWindow(qint32 window);

    const Window *window(qint32 id) const;
    QList<qint32> windowIds() const { return m_windows.keys(); }
    // The buttons as the windows show them: none while the toolbar is hidden.
    QList<Button> visibleButtons() const;
    bool largeButtons() const { return m_largeButtons; }
    bool pluginAttached() const;
    SentItems &sentItems() { return m_sent; }

    // The plug-in's side, through PluginLink.
    bool toolbarSetting(qint32 toolbarId, const QString &name, bool value);
    bool placeButton(quint32 id, qint32 toolbarId, const QString &caption, const QString &bitmap, const QString &hot);
    void removeButton(quint32 id);
    bool setBodyFromPlugin(qint32 window, const QString &html);
    void sendDecided(qint32 window, bool holdBack);

signals:
    void windowOpened(qint32 id);
    void windowChanged(qint32 id);
    void windowClosed(qint32 id);
    void toolbarChanged();
    void attachedChanged(bool attached);
    void messageSent(qint32 id, const QString &file);
    void sendHeld(qint32 id);

private:
    void acceptPlugin();
    void pluginGone();
    void finishSend(qint32 window);
    qint32 open(const Window &window);
    Window *find(qint32 id);

    SentItems m_sent;
    QLockFile *m_lock;
    QLocalServer *m_server = nullptr;
    PluginLink *m_link = nullptr;
    QMap<qint32, Window> m_windows;
    qint32 m_lastWindowId = 0;
    bool m_toolbarShown = false;
    bool m_largeButtons = true;
    QList<Button> m_buttons;
};
