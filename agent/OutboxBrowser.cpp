#include "OutboxBrowser.h"

#include "ExternalBrowser.h"
#ifdef PORVALO_HAVE_WEBENGINE
#include "EmbeddedBrowser.h"
#endif

bool OutboxBrowser::embeddedAvailable()
{
#ifdef PORVALO_HAVE_WEBENGINE
    return true;
#else
    return false;
#endif
}

OutboxBrowser::Kind OutboxBrowser::preferredKind()
{
    if (!embeddedAvailable() || qEnvironmentVariable("PORVALO_OUTBOX_BROWSER") == QLatin1String("default"))
        return Kind::DefaultBrowser;
    return Kind::Embedded;
}

OutboxBrowser *OutboxBrowser::create(Kind kind, UrlOpener &opener, QWidget *parent)
{
#ifdef PORVALO_HAVE_WEBENGINE
    if (kind == Kind::Embedded)
        return new EmbeddedBrowser(parent);
#else
    Q_UNUSED(kind);
#endif
    return new ExternalBrowser(opener, parent);
}
