#pragma once

#include <QByteArray>
#include <QString>

// Reads one of the client's own small files (a queue file, settings.cfg) in a
// way that other users' and programs' tricks cannot turn against us: only a
// regular file is read, never through a symbolic link, never blocking on a
// FIFO or device, and never more than a bound, so that whatever is placed in
// the folder costs at most that much memory.
class RegularFile
{
public:
    enum class Status { Read, Missing, NotRegular, TooLarge, Failed };

    // Fills `content` when the result is Read; `why` gets a text otherwise.
    static Status read(const QString &path, qint64 maxBytes, QByteArray &content, QString *why = nullptr);
    // True when `path` names a symbolic link or anything else that is not a
    // regular file (the link itself is looked at, not its target).
    static bool existsButIsNotRegular(const QString &path);
    // True when `path` exists in any form (a dangling link included).
    static bool existsAtAll(const QString &path);
};
