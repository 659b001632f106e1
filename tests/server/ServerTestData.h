#pragma once

#include "TestData.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

// Small helpers shared by the reference server's tests.
namespace servertest {

// Deterministic bytes that look like a file's content.
inline QByteArray fileBytes(qsizetype size, quint32 seed)
{
    return testFileBytes(size, seed);
}

inline QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The field as the client reads it: from a 1-based character on, without
// the line end.
inline QByteArray fieldFrom(const QByteArray &reply, int position)
{
    return reply.mid(position - 1).trimmed();
}

// The text after the last space, as the client takes the GUIDs of 210/310.
inline QByteArray lastWord(const QByteArray &reply)
{
    const QByteArray line = reply.endsWith("\r\n") ? reply.chopped(2) : reply;
    return line.mid(line.lastIndexOf(' ') + 1);
}

// The client takes each read as one reply: one line, ending in CR LF.
inline bool isOneReply(const QByteArray &reply)
{
    return reply.endsWith("\r\n") && reply.count("\r\n") == 1 && reply.size() > 5;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing: " + path.toUtf8() + ">");
}

} // namespace servertest
