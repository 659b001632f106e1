/*
 * Turns dialog selections and drag data into attachment paths and formats sizes for list rows; the
 * functions stand alone and keep no state.
 */
#include "FileChoice.h"

#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

FileChoice::ChosenFiles FileChoice::SplitSelection(const QStringList &paths)
{
    ChosenFiles result;
    if (paths.isEmpty())
        return result;

    // The longest folder all paths start with, ending in "/".
    QString folder = paths.first().left(paths.first().lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString &path : paths) {
        while (!folder.isEmpty() && !path.startsWith(folder))
            folder = folder.left(folder.lastIndexOf(QLatin1Char('/'), -2) + 1);
    }
    for (const QString &path : paths) {
        const QString name = path.mid(folder.size());
        // A path equal to the folder leaves an empty name and is skipped, so count and cancelled
        // follow the names kept.
        if (!name.isEmpty())
            result.names.append(name);
    }
    result.folder = folder;
    result.count = static_cast<int>(result.names.size());
    result.cancelled = result.names.isEmpty();
    return result;
}

bool FileChoice::IsAttachableFile(const QString &path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')))
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

QStringList FileChoice::DroppedPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

QString FileChoice::RowSize(qint64 bytes)
{
    // 1048576 bytes are one MB, so 1572864 bytes show as "1.5 MB" with the user's decimal
    // separator.
    return QLocale().toString(static_cast<double>(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}
