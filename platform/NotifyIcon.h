#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

class QMenu;
class QSystemTrayIcon;

// The agent's icon in the desktop's notification area. It keeps the icon's
// record (tooltip, balloon, current icon) whether or not the desktop has a
// tray, so the agent works the same without one and tests can read what a
// user would see.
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

    // True when the desktop shows tray icons at all.
    static bool trayAvailable();

    void add();
    void remove();
    bool isAdded() const { return m_added; }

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

    Record m_record;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_added = false;
};
