#pragma once

#include <QDialog>

#include <functional>

class AppSettings;
class HeaderBanner;
class QLabel;
class QPushButton;
class UrlOpener;

// Shown when the server says the e-mail is larger than the data the account
// has left: raise the limit on the web site, or give up on this e-mail.
class frmDataLimit : public QDialog
{
    Q_OBJECT
public:
    frmDataLimit(const AppSettings &settings, UrlOpener &urls, std::function<void()> cancelTransfer,
                 QWidget *parent = nullptr);

    void Form_Load();

    HeaderBanner *ImageHeader;
    QLabel *LabelIntroduction;
    QPushButton *cmdOk;
    QPushButton *cmdCancel;

private:
    const AppSettings &m_settings;
    UrlOpener &m_urls;
    std::function<void()> m_cancelTransfer;
};
