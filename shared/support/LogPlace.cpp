/*
 * Chooses the log and fallback data folders. It uses the program's temp/ subfolders when temp/logs
 * is an existing writable folder, and otherwise subfolders of the per-user state folder. Those are
 * created on demand, and the state folder's permissions are then set to its owner only.
 */
#include "LogPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString inState(const QString &sub)
{
    const QString path = LogPlace::userStateDirectory() + sub;
    QDir().mkpath(path);
    // Logs name the user's files and servers: nobody else reads them.
    QFile::setPermissions(LogPlace::userStateDirectory(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                              | QFileDevice::ExeOwner);
    return path;
}

} // namespace

QString LogPlace::userStateDirectory()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // Relative values are invalid under the XDG rules and are ignored.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    // cleanPath drops a trailing slash and doubled separators, so the suffix adds exactly one:
    // "/tmp/state/" becomes "/tmp/state/Porvalo/".
    return QDir::cleanPath(state) + QStringLiteral("/Porvalo/");
}

bool LogPlace::besideProgram(const QString &programDirectory)
{
    const QFileInfo logs(programDirectory + QStringLiteral("/temp/logs"));
    return logs.isDir() && logs.isWritable();
}

QString LogPlace::logDirectory(const QString &programDirectory)
{
    if (besideProgram(programDirectory))
        return programDirectory + QStringLiteral("/temp/logs/");
    return inState(QStringLiteral("logs/"));
}

QString LogPlace::fallbackDataDirectory(const QString &programDirectory)
{
    // The data folder uses the same temp/logs test, so data and logs land both beside the program
    // or both in the state folder.
    if (besideProgram(programDirectory))
        return programDirectory + QStringLiteral("/temp/UserData/");
    return inState(QStringLiteral("UserData/"));
}
