#include "LocalEndpoint.h"

#include "AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <sys/stat.h>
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
    const QByteArray name = QFile::encodeName(fallback);
    ::mkdir(name.constData(), 0700);
    // The name is predictable: another user may have made it first, to hold
    // our endpoint. Only a real directory of ours that nobody else can enter
    // is used; anything else is refused rather than trusted.
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0)
        throw AppError(AppError::PathFileAccessError, QStringLiteral("LocalEndpoint.RuntimeDirectory"),
                       QStringLiteral("%1 is not a private folder of this user; set XDG_RUNTIME_DIR").arg(fallback));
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
