#include "LocalEndpoint.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <unistd.h>

namespace {

QString runtimeDirectory()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return xdg;
    // Without a session runtime directory, a folder of our own that only this
    // user can enter keeps other users away from the endpoint.
    const QString fallback = QDir::tempPath() + QStringLiteral("/porvalo-%1").arg(::getuid());
    QDir().mkdir(fallback, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return fallback;
}

} // namespace

QString LocalEndpoint::pathFor(const QString &title)
{
    return runtimeDirectory() + QStringLiteral("/porvalo-") + title;
}

bool LocalEndpoint::answers(const QString &title, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(pathFor(title));
    const bool connected = socket.waitForConnected(timeoutMs);
    if (connected)
        socket.abort();
    return connected;
}
