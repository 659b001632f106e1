#pragma once

#include <QString>

class AppSettings;

// The addresses of the online system the agent opens or asks, built from the
// stored settings. Every value put into a query is percent-encoded, so that a
// password with "&", "#", "+", "%" or a blank reaches the site as typed and
// never spills into another parameter.
class ServiceUrls
{
public:
    explicit ServiceUrls(const AppSettings &settings);

    // The account's preferences page, through the site's login.
    QString preferencesUrl() const;
    // The page where the account's data limit is raised, through the login.
    QString upgradeDataLimitUrl() const;
    QString forgotPasswordUrl() const;
    // Asks whether the account has a reseller header picture.
    QString headerImageCheckUrl() const;
    // The service's web site, as the About window links to it.
    QString websiteUrl() const;
    // The support pages (the outbox's "Frequently asked questions").
    QString faqUrl() const;
    // A page of the online system in the outbox's integration layout, through
    // the login. `encodedPage` is relative to the online system's root and
    // already percent-encoded (its own query as "%3F…").
    QString outboxPageUrl(const QString &encodedPage) const;

    // RFC 3986: everything but letters, digits and "-._~" is escaped (UTF-8).
    static QString encode(const QString &value);

private:
    // Online system root + "?url=" + page + the login parameters.
    QString throughLogin(const QString &page) const;

    const AppSettings &m_settings;
};
