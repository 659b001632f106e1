/*
 * Reads and writes per-user autostart .desktop entries under XDG_CONFIG_HOME or ~/.config. Reading
 * scans the lines and keeps the last Exec= value unless a Hidden=true line appears. Writing
 * replaces the whole file atomically through QSaveFile.
 */
#include "basWindowsStartUp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString basWindowsStartUp::RunEntryPath(const QString &name)
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME is ignored, since the empty text counts as a relative
    // path.
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

QString basWindowsStartUp::ReadRunEntry(const QString &name)
{
    QFile file(RunEntryPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString command;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Hidden=true anywhere in the file wins, even when it comes after the Exec= line.
        if (line.compare(QLatin1String("Hidden=true"), Qt::CaseInsensitive) == 0)
            return QString();
        if (line.startsWith(QLatin1String("Exec=")))
            command = line.mid(5);
    }
    return command;
}

void basWindowsStartUp::WriteRunEntry(const QString &name, const QString &command)
{
    const QString path = RunEntryPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray content = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + command.toUtf8()
                               + "\n";
    // commit runs only when every byte was written; otherwise the uncommitted QSaveFile is
    // discarded and any earlier entry stays in place.
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
        file.commit();
}
