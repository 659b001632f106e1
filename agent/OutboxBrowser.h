#pragma once

#include <QString>
#include <QWidget>

class UrlOpener;

// Where the outbox window shows the online system's pages. With Qt WebEngine
// in the build it is an embedded browser (EmbeddedBrowser); without it, or
// when asked to, the pages open in the user's default browser and the pane
// says so (ExternalBrowser).
class OutboxBrowser : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Embedded, DefaultBrowser };

    static constexpr const char *kBlank = "about:blank";

    // True when the build has Qt WebEngine.
    static bool embeddedAvailable();
    // Embedded where the build has it. PORVALO_OUTBOX_BROWSER=default asks
    // for the default browser instead (for a machine where WebEngine cannot
    // start, and for tests of that path). Run as root, WebEngine ends the
    // whole process unless QTWEBENGINE_DISABLE_SANDBOX is set: the default
    // browser then too.
    static Kind preferredKind();
    // Why preferredKind() is not Embedded, for the log; empty when it is.
    static QString defaultBrowserReason();
    // An Embedded browser in a build without WebEngine is the other kind.
    static OutboxBrowser *create(Kind kind, UrlOpener &opener, QWidget *parent = nullptr);

    virtual Kind kind() const = 0;
    // Shows the address; kBlank clears the page.
    virtual void navigate(const QString &url) = 0;
    // The address last asked for.
    QString requestedUrl() const { return m_requestedUrl; }

signals:
    // A page (not the blank one) finished loading, or failed to.
    void pageLoaded(bool ok);

protected:
    explicit OutboxBrowser(QWidget *parent)
        : QWidget(parent)
    {
    }
    QString m_requestedUrl;
};
