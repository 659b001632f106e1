/*
 * Serves the signed-in web pages. login() checks the credentials against the AccountStore, stores
 * a random session token in memory, sets it as a cookie and redirects to a path on the same site.
 * page() maps the request path to a page kind, finds the session from the Cookie header and builds
 * the HTML for that user. The sent-items, statistics and preferences pages read the manifests
 * under storageDir/done on every request through sentEmails(), keeping only those of the signed-in
 * account. Sessions are held only in memory, up to kMaxSessions, and the oldest is dropped first.
 */
#include "OnlineSystem.h"

#include "AccountStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Uses the C locale so the decimal sign is always '.', with binary units: 1048576 gives "1.0 MB",
// 1536 gives "1.5 kB" and 1023 gives "1023 bytes".
QString sizeText(qint64 bytes)
{
    const QLocale c = QLocale::c();
    if (bytes >= 1048576)
        return c.toString(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return c.toString(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" kB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

// One page in the site's plain look; `content` is HTML already escaped.
QByteArray html(const QString &title, const QString &content, const QString &user = QString())
{
    // The title is escaped here and again in the heading below, while content is inserted as it
    // is, so callers must escape any text they put into it.
    QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n"
        "<style>body{font-family:'DejaVu Sans',Arial,sans-serif;font-size:13px;color:#1d2a3a;margin:0;background:#fff}"
        "header{background:#163f86;color:#fff;padding:8px 16px;font-size:12px}"
        "main{padding:4px 16px 16px}h1{font-size:18px;color:#163f86;margin:12px 0}"
        "table{border-collapse:collapse;width:100%}th,td{text-align:left;padding:5px 8px;vertical-align:top;"
        "border-bottom:1px solid #dbe4f0}th{background:#eef3fa;color:#163f86;font-weight:bold}"
        "td.n,th.n{text-align:right;white-space:nowrap}.files{margin:0;padding:0;list-style:none}"
        ".note{color:#5a6b80}.error{color:#a02020;font-weight:bold}</style></head>\n<body>")
                       .arg(esc(title));
    // The header appears only when a user is given, so the sign-in failure and not-signed-in pages
    // show none.
    if (!user.isEmpty())
        page += QStringLiteral("<header>Signed in as %1</header>").arg(esc(user));
    page += QStringLiteral("<main><h1>%1</h1>\n%2</main></body></html>\n").arg(esc(title), content);
    return page.toUtf8();
}

QString paragraph(const QString &text, const char *cssClass = nullptr)
{
    // The text is escaped but cssClass is inserted as given; every caller passes a string literal.
    return cssClass ? QStringLiteral("<p class=\"%1\">%2</p>\n").arg(QLatin1String(cssClass), esc(text))
                    : QStringLiteral("<p>%1</p>\n").arg(esc(text));
}

// Where the login continues: only a path of this site, so the login address
// cannot send the browser elsewhere.
QString continuation(const QString &url)
{
    const QUrl target(url, QUrl::TolerantMode);
    QString path = target.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")))
        path = QStringLiteral("/");
    if (target.hasQuery())
        path += QLatin1Char('?') + target.query(QUrl::FullyEncoded);
    return path;
}

} // namespace

OnlineSystem::OnlineSystem(const AccountStore &accounts, const QString &storageDir)
    : m_accounts(accounts)
    , m_storageDir(storageDir)
{
}

// Reads input_email, input_password and url from the query string; a failed check answers 200 with
// an error page and sets no cookie.
OnlineSystem::Answer OnlineSystem::login(const QUrl &request)
{
    const QUrlQuery query(request);
    auto value = [&query](const char *key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    const QString user = value("input_email");
    const std::optional<AccountStore::Account> account = m_accounts.authenticate(user, value("input_password"));
    if (!account) {
        return {200,
                html(QStringLiteral("Sign-in failed"),
                     paragraph(QStringLiteral("The e-mail address or password is not correct."), "error")
                         + paragraph(QStringLiteral("Check the account in the client's settings and try again."),
                                     "note")),
                {}};
    }
    // 16 bytes from the system generator, filled as four 32-bit words, become a 32-character hex
    // token.
    QByteArray token(16, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(token.data()),
                                         reinterpret_cast<quint32 *>(token.data() + token.size()));
    token = token.toHex();
    // m_sessionOrder keeps tokens in the order they were issued, so when the limit is reached the
    // oldest session is removed and its cookie stops working.
    if (m_sessionOrder.size() >= kMaxSessions)
        m_sessions.remove(m_sessionOrder.takeFirst());
    // The account's data limit is copied into the session at sign-in; the preferences page shows
    // this copy.
    m_sessions.insert(token, Session{account->user, account->dataLimit});
    m_sessionOrder.append(token);

    const QString next = continuation(value("url"));
    Answer answer;
    // 303 makes the browser fetch the continuation with GET; the cookie is HttpOnly and
    // SameSite=Lax for the whole site.
    answer.status = 303;
    answer.headers = {"Location: " + next.toUtf8(),
                      QByteArray("Set-Cookie: ") + kCookieName + '=' + token + "; Path=/; HttpOnly; SameSite=Lax"};
    answer.body = html(QStringLiteral("Signed in"),
                       paragraph(QStringLiteral("Signed in as %1; continue to %2").arg(user, value("url"))), user);
    return answer;
}

// Splits the Cookie header on ';' and returns the first pair with our cookie name whose token is
// known; an unknown token does not end the search. The pointer refers into m_sessions and is only
// valid until that hash next changes.
const OnlineSystem::Session *OnlineSystem::session(const QByteArray &cookieHeader) const
{
    for (const QByteArray &part : cookieHeader.split(';')) {
        const QByteArray pair = part.trimmed();
        const QByteArray name = QByteArray(kCookieName) + '=';
        if (!pair.startsWith(name))
            continue;
        const auto it = m_sessions.constFind(pair.mid(name.size()));
        if (it != m_sessions.constEnd())
            return &it.value();
    }
    return nullptr;
}

QString OnlineSystem::sessionUser(const QByteArray &cookieHeader) const
{
    const Session *found = session(cookieHeader);
    return found ? found->user : QString();
}

// Returns nullopt for paths that are not among these pages, so that the caller can answer them
// another way; a known page without a session gets a 200 note rather than a redirect.
std::optional<OnlineSystem::Answer> OnlineSystem::page(const QUrl &request, const QByteArray &cookieHeader) const
{
    const QString path = request.path();
    const QString action = QUrlQuery(request).queryItemValue(QStringLiteral("action"));
    QString title;
    enum class Kind { SentItems, Received, Guests, Preferences, Users, Branding, Statistics } kind;
    if (path == QLatin1String("/pages/2_3_send-files/sent_items.asp")) {
        kind = Kind::SentItems;
        title = QStringLiteral("Sent items");
    } else if (path == QLatin1String("/pages/received_files/index.asp")) {
        kind = Kind::Received;
        title = QStringLiteral("Received files");
    } else if (path == QLatin1String("/pages/3_8_guests/index.asp")) {
        kind = Kind::Guests;
        title = QStringLiteral("Request files from guests");
    } else if (path == QLatin1String("/pages/2_6_preferences/") || path == QLatin1String("/pages/2_6_preferences/index.asp")) {
        kind = Kind::Preferences;
        title = QStringLiteral("Preferences");
    } else if (path == QLatin1String("/pages/2_8_users/index.asp")) {
        kind = Kind::Users;
        title = QStringLiteral("Users");
    } else if (path == QLatin1String("/pages/2_6_preferences/branding.asp")) {
        kind = Kind::Branding;
        title = QStringLiteral("Customize layout");
    } else if (path == QLatin1String("/pages/2_8_1_statistics/index.asp")) {
        kind = Kind::Statistics;
        // Only the action value "recieve_files" selects received statistics; any other or missing
        // value shows sent files.
        title = action == QLatin1String("recieve_files") ? QStringLiteral("Statistics: received files")
                                                        : QStringLiteral("Statistics: sent files");
    } else {
        return std::nullopt;
    }

    // The session is checked only after the path is recognised, so unknown paths never depend on
    // the cookie.
    const Session *signedIn = session(cookieHeader);
    if (!signedIn) {
        return Answer{200,
                      html(title, paragraph(QStringLiteral("You are not signed in. Open this page from the Porvalo "
                                                           "client, which signs you in."),
                                            "note")),
                      {}};
    }
    const QString &user = signedIn->user;
    QString content;
    switch (kind) {
    case Kind::SentItems:
        content = sentItemsPage(user);
        break;
    case Kind::Received:
        content = paragraph(QStringLiteral("Nobody has sent you files yet."), "note");
        break;
    case Kind::Guests:
        content = paragraph(QStringLiteral("Send a guest a link with which they can upload files to you."))
                  + paragraph(QStringLiteral("No requests are open."), "note");
        break;
    case Kind::Preferences:
        content = preferencesPage(user, signedIn->dataLimit);
        break;
    case Kind::Users:
        content = QStringLiteral("<table><tr><th>User</th><th>Role</th></tr><tr><td>%1</td><td>Owner</td></tr></table>\n")
                      .arg(esc(user));
        break;
    case Kind::Branding:
        content = paragraph(QStringLiteral("The header picture and colours your recipients see."))
                  + paragraph(QStringLiteral("This account uses the standard layout."), "note");
        break;
    case Kind::Statistics:
        // Received statistics pass sent as false, which skips the counting and shows zeros.
        content = statisticsPage(user, action != QLatin1String("recieve_files"));
        break;
    }
    return Answer{200, html(title, content, user), {}};
}

// Scans every done directory on each call; manifests over kMaxManifestBytes or that cannot be
// opened are skipped, as are those of other accounts.
QList<OnlineSystem::SentEmail> OnlineSystem::sentEmails(const QString &user) const
{
    QList<SentEmail> found;
    QDir done(m_storageDir + QStringLiteral("/done"));
    for (const QString &emailId : done.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(done.filePath(emailId + QStringLiteral("/manifest.json")));
        if (file.size() > kMaxManifestBytes || !file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
        if (manifest.value(QLatin1String("account")).toString() != user)
            continue;
        SentEmail email;
        email.subject = manifest.value(QLatin1String("subject")).toString();
        for (const QJsonValue &recipient : manifest.value(QLatin1String("recipients")).toArray())
            email.recipients.append(recipient.toString());
        for (const QJsonValue &value : manifest.value(QLatin1String("files")).toArray()) {
            const QJsonObject f = value.toObject();
            const qint64 size = f.value(QLatin1String("size")).toInteger();
            email.files.append({f.value(QLatin1String("name")).toString(), size});
            email.size += size;
        }
        email.finishedAt = manifest.value(QLatin1String("finishedAt")).toString();
        found.append(email);
    }
    // ISO times sort as text.
    std::sort(found.begin(), found.end(),
              [](const SentEmail &a, const SentEmail &b) { return a.finishedAt > b.finishedAt; });
    return found;
}

QString OnlineSystem::sentItemsPage(const QString &user) const
{
    const QList<SentEmail> emails = sentEmails(user);
    if (emails.isEmpty())
        return paragraph(QStringLiteral("You have not sent any files yet."), "note");
    QString rows;
    // At most kMaxListedEmails rows are built, while the count above the table reports every
    // e-mail found.
    for (int i = 0; i < emails.size() && i < kMaxListedEmails; ++i) {
        const SentEmail &email = emails.at(i);
        QString files;
        for (const auto &file : email.files)
            files += QStringLiteral("<li>%1 (%2)</li>").arg(esc(file.first), esc(sizeText(file.second)));
        // A time that does not parse leaves the Sent cell empty instead of showing the raw text.
        const QDateTime finished = QDateTime::fromString(email.finishedAt, Qt::ISODateWithMs);
        rows += QStringLiteral("<tr class=\"email\"><td>%1</td><td>%2</td><td><ul class=\"files\">%3</ul></td>"
                               "<td class=\"n\">%4</td><td class=\"n\">%5</td></tr>\n")
                    .arg(esc(email.subject.isEmpty() ? QStringLiteral("(no subject)") : email.subject),
                         esc(email.recipients.join(QStringLiteral(", "))), files, esc(sizeText(email.size)),
                         esc(finished.isValid() ? finished.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString()));
    }
    // The count uses every e-mail, and a second note appears only when some were left out of the
    // table.
    QString content = paragraph(QStringLiteral("%1 e-mail(s) sent.").arg(emails.size()), "note");
    if (emails.size() > kMaxListedEmails)
        content += paragraph(QStringLiteral("The newest %1 are listed.").arg(kMaxListedEmails), "note");
    return content
           + QStringLiteral("<table id=\"sent\"><tr><th>Subject</th><th>Recipients</th><th>Files</th>"
                            "<th class=\"n\">Size</th><th class=\"n\">Sent</th></tr>\n")
           + rows + QStringLiteral("</table>\n");
}

// Counts e-mails, files and bytes from the same manifest data as the sent-items page.
QString OnlineSystem::statisticsPage(const QString &user, bool sent) const
{
    qint64 emails = 0, files = 0, bytes = 0;
    if (sent) {
        for (const SentEmail &email : sentEmails(user)) {
            ++emails;
            files += email.files.size();
            bytes += email.size;
        }
    }
    return QStringLiteral("<table><tr><th>E-mails</th><th>Files</th><th class=\"n\">Data</th></tr>"
                          "<tr><td id=\"emails\">%1</td><td id=\"files\">%2</td><td class=\"n\">%3</td></tr></table>\n")
        .arg(emails)
        .arg(files)
        .arg(esc(sizeText(bytes)));
}

QString OnlineSystem::preferencesPage(const QString &user, qint64 dataLimit) const
{
    // Data used is the sum of the manifest sizes of this user's finished e-mails, so open uploads
    // are not included.
    qint64 used = 0;
    for (const SentEmail &email : sentEmails(user))
        used += email.size;
    return QStringLiteral("<table><tr><th>E-mail address</th><td>%1</td></tr>"
                          "<tr><th>Data limit</th><td>%2</td></tr><tr><th>Data used</th><td>%3</td></tr></table>\n")
        .arg(esc(user), esc(sizeText(dataLimit)), esc(sizeText(used)));
}
