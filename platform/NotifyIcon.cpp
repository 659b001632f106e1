/*
 * Keeps a Record of what the tray icon would show and mirrors it onto a QSystemTrayIcon only while
 * the icon is added and a tray exists. add() marks the icon wanted and probes; while the probe
 * finds no tray, a timer repeats the probe every kTrayProbeMs until one appears, then showInTray()
 * creates the real icon and pushes the record to it. remove() drops the real icon but keeps the
 * record, so a later add() shows the same icon and tooltip.
 */
#include "NotifyIcon.h"

#include <QCursor>
#include <QSystemTrayIcon>
#include <QTimer>

NotifyIcon::NotifyIcon(QObject *parent)
    : QObject(parent)
    , m_probe(&NotifyIcon::trayAvailable)
    , m_trayProbe(new QTimer(this))
{
    m_trayProbe->setInterval(kTrayProbeMs);
    connect(m_trayProbe, &QTimer::timeout, this, &NotifyIcon::checkForTray);
}

NotifyIcon::~NotifyIcon()
{
    remove();
}

bool NotifyIcon::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void NotifyIcon::add()
{
    m_added = true;
    checkForTray();
}

void NotifyIcon::checkForTray()
{
    // A timeout arriving after remove() or after the icon is shown only stops the timer.
    if (!m_added || m_tray) {
        m_trayProbe->stop();
        return;
    }
    if (!m_probe()) {
        m_trayProbe->start();
        return;
    }
    m_trayProbe->stop();
    showInTray();
}

void NotifyIcon::showInTray()
{
    m_tray = new QSystemTrayIcon(this);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A context request reports where the cursor is now; reasons other than these two are
        // ignored.
        if (reason == QSystemTrayIcon::Context)
            emit rightButtonUp(QCursor::pos());
        else if (reason == QSystemTrayIcon::DoubleClick)
            emit leftDoubleClick();
    });
    update();
    m_tray->show();
}

void NotifyIcon::remove()
{
    m_added = false;
    m_trayProbe->stop();
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
}

void NotifyIcon::setIcon(const QString &name, const QIcon &icon)
{
    m_record.iconName = name;
    m_record.icon = icon;
    update();
}

void NotifyIcon::setTooltip(const QString &text)
{
    // Cut to kTooltipLength characters; update() runs only from setIcon, showInTray and
    // removeBalloon.
    m_record.tooltip = text.left(kTooltipLength);
}

void NotifyIcon::showBalloon(const QString &text, const QString &title, BalloonIcon icon)
{
    // The record keeps the balloon even without a tray, so tests can read it.
    removeBalloon();
    m_record.balloonText = text.left(kBalloonTextLength);
    m_record.balloonTitle = title.left(kBalloonTitleLength);
    m_record.balloonIcon = icon;
    if (!m_tray || !m_added)
        return;
    QSystemTrayIcon::MessageIcon shown = QSystemTrayIcon::NoIcon;
    switch (icon) {
    case Information: shown = QSystemTrayIcon::Information; break;
    case Warning: shown = QSystemTrayIcon::Warning; break;
    case Error: shown = QSystemTrayIcon::Critical; break;
    default: break;
    }
    m_tray->showMessage(m_record.balloonTitle, m_record.balloonText, shown);
}

void NotifyIcon::removeBalloon()
{
    m_record.balloonText.clear();
    m_record.balloonTitle.clear();
    m_record.balloonIcon = NoBalloonIcon;
    // An empty message is how Qt withdraws the balloon it shows itself.
    if (m_tray && m_added)
        m_tray->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
    update();
}

void NotifyIcon::update()
{
    if (!m_tray || !m_added)
        return;
    m_tray->setIcon(m_record.icon);
    m_tray->setToolTip(m_record.tooltip);
}
