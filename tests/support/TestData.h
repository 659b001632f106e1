#pragma once

#include "AppSettings.h"
#include "Email.h"
#include "TestEnvironment.h"

#include <QByteArray>
#include <QList>

// Deterministic bytes that look like a file's content: no runs, no repeats.
inline QByteArray testFileBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 12345u;
    for (char &b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = char(x >> 24);
    }
    return bytes;
}

// An e-mail with one file per entry of `files`, written under the test's
// files/ folder as <id>-1.bin, <id>-2.bin and so on.
inline EmailPtr testEmailWithFiles(const AppSettings &settings, const TestEnvironment &env, const QString &id,
                                   const QList<QByteArray> &files)
{
    auto email = std::make_shared<Email>(settings);
    email->set_ID(id);
    email->set_Subject(QStringLiteral("S ") + id);
    email->set_EmailSource(Email::ComposeWindow);
    int n = 0;
    for (const QByteArray &content : files) {
        const QString path = env.path(QStringLiteral("files/%1-%2.bin").arg(id).arg(++n));
        TestEnvironment::writeFile(path, content);
        auto attachment = std::make_shared<EmailAttachment>();
        attachment->set_FilePath(path);
        email->AddAttachment(attachment);
    }
    return email;
}
