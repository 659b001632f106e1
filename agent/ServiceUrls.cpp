/*
 * Builds the online system's addresses from the current settings, which are read again on each
 * call so a changed account applies at once. Pages behind the login go through throughLogin or
 * outboxPageUrl. These wrap the target in the root's url parameter next to the percent-encoded
 * e-mail and password. The public site addresses are plain concatenations onto the website root.
 */
#include "ServiceUrls.h"

#include "AppSettings.h"

#include <QUrl>

ServiceUrls::ServiceUrls(const AppSettings &settings)
    : m_settings(settings)
{
}

QString ServiceUrls::encode(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString ServiceUrls::throughLogin(const QString &page) const
{
    const QString root = m_settings.getOnlineSystemRoot();
    // The whole target (root plus page) is encoded, so its own "/", "?" and "&" stay inside the
    // url parameter. For example, root + "pages/2_6_preferences/" becomes root?url=<encoded
    // target>&input_email=…&input_password=…&action=login.
    return root + QStringLiteral("?url=") + encode(root + page) + QStringLiteral("&input_email=")
           + encode(m_settings.getUsername()) + QStringLiteral("&input_password=") + encode(m_settings.getPassword())
           + QStringLiteral("&action=login");
}

QString ServiceUrls::preferencesUrl() const
{
    return throughLogin(QStringLiteral("pages/2_6_preferences/"));
}

QString ServiceUrls::upgradeDataLimitUrl() const
{
    return throughLogin(QStringLiteral("pages/upgrade_data/index.asp"));
}

QString ServiceUrls::forgotPasswordUrl() const
{
    return m_settings.getCommercialWebsiteRoot() + QStringLiteral("forgot-password");
}

QString ServiceUrls::headerImageCheckUrl() const
{
    return m_settings.getUpdateHeaderImageCheckUrl() + QStringLiteral("?email=") + encode(m_settings.getUsername())
           + QStringLiteral("&password=") + encode(m_settings.getPassword());
}

QString ServiceUrls::websiteUrl() const
{
    return m_settings.getCommercialWebsiteRoot();
}

QString ServiceUrls::faqUrl() const
{
    return m_settings.getCommercialWebsiteRoot() + QStringLiteral("support");
}

QString ServiceUrls::outboxPageUrl(const QString &encodedPage) const
{
    const QString root = m_settings.getOnlineSystemRoot();
    // Only the root is encoded here, and the caller's page is appended as given because it is
    // already encoded. Encoding it again would turn its "%3F" into "%253F".
    return root + QStringLiteral("?url=") + encode(root) + encodedPage + QStringLiteral("&input_email=")
           + encode(m_settings.getUsername()) + QStringLiteral("&input_password=") + encode(m_settings.getPassword())
           + QStringLiteral("&action=login&layouttype=integration");
}
