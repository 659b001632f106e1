#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QTimer;

// The agent's icon in the desktop's notification area. It keeps the icon's
// record (tooltip, balloon, current icon) whether or not the desktop has a
// tray, so the agent works the same without one and tests can read what a
// user would see. A tray that appears later (a panel that starts after the
// agent at log-on) gets the icon as soon as it is there.
class NotifyIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTooltipLength = 127;
    static constexpr int kBalloonTextLength = 255;
    static constexpr int kBalloonTitleLength = 63;

    enum BalloonIcon { NoBalloonIcon = 0, Information = 1, Warning = 2, Error = 3 };

    struct Record {
        int id = 1;
        QString iconName;  // which frame or picture is shown, for the animation and for tests
        QIcon icon;
        QString tooltip;
        QString balloonText;
        QString balloonTitle;
        int balloonIcon = NoBalloonIcon;
    };

    explicit NotifyIcon(QObject *parent = nullptr);
    ~NotifyIcon() override;

    static constexpr int kTrayProbeMs = 2000;

    // True when the desktop shows tray icons at all.
    static bool trayAvailable();
    // Tests answer the question "is there a tray now?" themselves.
    void setTrayProbe(std::function<bool()> probe) { m_probe = std::move(probe); }

    void add();
    void remove();
    bool isAdded() const { return m_added; }
    // The icon is really in a tray (not only recorded).
    bool isShown() const { return m_tray != nullptr; }
    // Looks for a tray once; called every kTrayProbeMs while the icon waits for one.
    void checkForTray();

    void setIcon(const QString &name, const QIcon &icon);
    // Stored now, shown with the next icon update.
    void setTooltip(const QString &text);
    void showBalloon(const QString &text, const QString &title, BalloonIcon icon);
    void removeBalloon();

    const Record &record() const { return m_record; }

signals:
    void rightButtonUp(const QPoint &where);
    void leftDoubleClick();

private:
    void update();
    void showInTray();

    Record m_record;
    std::function<bool()> m_probe;
    QTimer *m_trayProbe;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_added = false;
};
