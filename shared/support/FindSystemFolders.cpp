/*
 * Resolves the two known special-folder identifiers to paths. The application data folder comes
 * from an absolute XDG_DATA_HOME or else ~/.local/share, and the documents folder from Qt's
 * documents location or else the home folder. Every path passes through tidy, which cuts at an
 * embedded NUL, trims spaces and drops trailing slashes, while a lone "/" stays "/".
 */
#include "FindSystemFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString tidy(QString path)
{
    const int nul = path.indexOf(QChar(0));
    if (nul >= 0)
        path.truncate(nul);
    path = path.trimmed();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString fromEnvironment(const char *variable)
{
    const QString value = qEnvironmentVariable(variable);
    // Relative values are invalid under the XDG rules and are ignored.
    return QDir::isAbsolutePath(value) ? value : QString();
}

} // namespace

QString FindSystemFolders::GetSpecialFolderPath(int folderId)
{
    switch (folderId) {
    case AppDataRoaming: {
        const QString xdg = fromEnvironment("XDG_DATA_HOME");
        if (!xdg.isEmpty())
            return tidy(xdg);
        const QString home = QDir::homePath();
        // An empty home path yields the empty text rather than a relative ".local/share".
        return home.isEmpty() ? QString() : tidy(home + QStringLiteral("/.local/share"));
    }
    case Personal: {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return tidy(documents.isEmpty() ? QDir::homePath() : documents);
    }
    default:
        return QString();
    }
}
