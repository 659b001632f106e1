/*
 * Chooses and builds the outbox's page view. defaultBrowserReason checks, in order, the build, the
 * PORVALO_OUTBOX_BROWSER setting, and running as root without QTWEBENGINE_DISABLE_SANDBOX.
 * preferredKind is derived from that reason, so the logged reason and the chosen kind cannot
 * disagree.
 */
#include "OutboxBrowser.h"

#include "ExternalBrowser.h"
#ifdef PORVALO_HAVE_WEBENGINE
#include "EmbeddedBrowser.h"
#endif

#include <unistd.h>

bool OutboxBrowser::embeddedAvailable()
{
#ifdef PORVALO_HAVE_WEBENGINE
    return true;
#else
    return false;
#endif
}

QString OutboxBrowser::defaultBrowserReason()
{
    if (!embeddedAvailable())
        return QStringLiteral("this build has no Qt WebEngine");
    if (qEnvironmentVariable("PORVALO_OUTBOX_BROWSER") == QLatin1String("default"))
        return QStringLiteral("PORVALO_OUTBOX_BROWSER=default");
    // geteuid tests the effective user, so root through sudo counts; any non-empty value of the
    // variable lets WebEngine run.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return QStringLiteral("Qt WebEngine does not run as root unless QTWEBENGINE_DISABLE_SANDBOX=1 is set");
    return QString();
}

OutboxBrowser::Kind OutboxBrowser::preferredKind()
{
    return defaultBrowserReason().isEmpty() ? Kind::Embedded : Kind::DefaultBrowser;
}

OutboxBrowser *OutboxBrowser::create(Kind kind, UrlOpener &opener, QWidget *parent)
{
#ifdef PORVALO_HAVE_WEBENGINE
    if (kind == Kind::Embedded)
        return new EmbeddedBrowser(parent);
#else
    Q_UNUSED(kind);
#endif
    // DefaultBrowser in any build, and every kind in a build without WebEngine, gets the external
    // browser.
    return new ExternalBrowser(opener, parent);
}
