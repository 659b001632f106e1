#pragma once

#include <QString>
#include <QStringList>

// Files handed to the agent on its command line ("Kestrun FILE...", as a file
// manager's "Open with" does) travel to a running agent as one command over
// its command channel. The paths are made absolute by the sender, whose
// working directory they are relative to, and carried as a JSON array so that
// no character of a name can break the command apart.
class FilesCommand
{
public:
    static constexpr const char *kVerb = "createemailwithfiles";
    // More than this many files in one command are not taken.
    static constexpr int kMaxFiles = 10000;

    // The command for these command-line arguments, relative to `workingDirectory`.
    static QString fromArguments(const QStringList &arguments, const QString &workingDirectory);
    static bool isFilesCommand(const QString &text);
    // The paths of a command; only absolute paths, at most kMaxFiles.
    static QStringList paths(const QString &text);

    // What a compose window can take, and what the user must be told about.
    struct Sorted {
        QStringList attachable;
        QStringList missing;     // no such file, or not a regular readable file
        QStringList unsupported; // a name the queue cannot hold (a line break in it)
    };
    static Sorted sort(const QStringList &paths);
    // The message for the files that could not be attached; empty when none.
    static QString problemText(const Sorted &sorted);
};
