/*
 * Builds and reads the command that carries file paths to a running agent, then splits the
 * received paths into attachable, missing and unsupported, and words the message about the last
 * two. The sender calls fromArguments. The receiver checks isFilesCommand and then uses paths,
 * sort and problemText.
 */
#include "FilesCommand.h"

#include "FileChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString verbWithSpace()
{
    return QLatin1String(FilesCommand::kVerb) + QLatin1Char(' ');
}

} // namespace

QString FilesCommand::fromArguments(const QStringList &arguments, const QString &workingDirectory)
{
    QJsonArray array;
    const QDir base(workingDirectory);
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        // Each non-empty argument is resolved against the sender's directory and normalised: with
        // /home/u as the base, "../docs/a.txt" gives "/home/docs/a.txt", and an absolute argument
        // stays as it is.
        array.append(QDir::cleanPath(base.absoluteFilePath(argument)));
    }
    // Compact JSON keeps the whole command on one line, for example createemailwithfiles
    // ["/home/docs/a.txt"].
    return verbWithSpace() + QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool FilesCommand::isFilesCommand(const QString &text)
{
    return text.startsWith(verbWithSpace());
}

QStringList FilesCommand::paths(const QString &text)
{
    QStringList result;
    if (!isFilesCommand(text))
        return result;
    // Text after the verb that is not a JSON array reads as an empty array, so the command yields
    // no paths.
    const QJsonDocument document = QJsonDocument::fromJson(text.mid(verbWithSpace().size()).toUtf8());
    for (const QJsonValue &value : document.array()) {
        if (result.size() >= kMaxFiles)
            break;
        const QString path = value.toString();
        // Non-string entries read as empty, and relative paths are dropped, so only absolute paths
        // come through.
        if (!path.isEmpty() && QDir::isAbsolutePath(path))
            result << path;
    }
    return result;
}

FilesCommand::Sorted FilesCommand::sort(const QStringList &paths)
{
    Sorted sorted;
    for (const QString &path : paths) {
        // This is checked before the file itself, so a name with a line break counts as
        // unsupported even when the file exists.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
            sorted.unsupported << path;
        else if (FileChoice::IsAttachableFile(path))
            sorted.attachable << path;
        else
            sorted.missing << path;
    }
    return sorted;
}

QString FilesCommand::problemText(const Sorted &sorted)
{
    // Names only, one per line; a long list is cut so that the box fits the screen.
    const auto names = [](const QStringList &paths) {
        QStringList shown;
        for (const QString &path : paths.mid(0, 10))
            shown << QStringLiteral("  ") + QFileInfo(path).fileName().replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Thirteen paths show ten names followed by "and 3 more".
        if (paths.size() > 10)
            shown << QStringLiteral("  and %1 more").arg(paths.size() - 10);
        return shown.join(QLatin1Char('\n'));
    };
    QStringList parts;
    if (!sorted.missing.isEmpty())
        parts << QStringLiteral("These files cannot be found or read and are not attached:\n") + names(sorted.missing);
    if (!sorted.unsupported.isEmpty())
        parts << QStringLiteral("These file names contain a line break and cannot be attached:\n")
                     + names(sorted.unsupported);
    // The two sections are separated by a blank line; when neither list has entries, the result is
    // empty.
    return parts.join(QStringLiteral("\n\n"));
}
