#pragma once

#include <QDialog>

#include <functional>

class AppSettings;
class HeaderBanner;
class QLabel;
class QPushButton;
class UrlOpener;

// Tells the user that the service has a newer client. "Download update"
// opens the download page; "Cancel" ends the agent, which will not upload
// with an outdated client anyway.
class frmUpdater : public QDialog
{
    Q_OBJECT
public:
    frmUpdater(const AppSettings &settings, UrlOpener &urls, std::function<void()> endAgent,
               QWidget *parent = nullptr);

    void Form_Load();

    HeaderBanner *ImageHeader;
    QLabel *Label1;
    QLabel *LabelIntroduction;
    QPushButton *cmdGetUpdate;
    QPushButton *cmdUpdate;

private:
    const AppSettings &m_settings;
    UrlOpener &m_urls;
    std::function<void()> m_endAgent;
};
