#pragma once

#include <QDialog>

class AppSettings;
class HeaderBanner;
class QLabel;
class QPushButton;
class UrlOpener;

// The client's name, version and web site.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    frmAbout(const AppSettings &settings, UrlOpener &urls, QWidget *parent = nullptr);

    void Form_Load();
    // "porvalo.net client, version 3.2.2", from the numeric version.
    static QString introductionText();

    HeaderBanner *ImageHeader;
    QLabel *LabelIntroduction;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *LabelWebsite;
    QPushButton *cmdOK;

private:
    const AppSettings &m_settings;
    UrlOpener &m_urls;
};
