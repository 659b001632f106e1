#pragma once

#include <QByteArray>
#include <QString>

// The pieces of the server that read what a client sends, apart from any
// socket, so that each can be tried on its own with any input: the command
// lines and their arguments, and the web side's request line.
class CommandParser
{
public:
    struct Command
    {
        QString command;  // four letters, or empty when the line has no command form
        QString argument; // what follows "XXXX "
    };

    // A command line is text: control bytes (other than TAB), DEL or bytes
    // that are not UTF-8 mean file data arrived where a command was expected.
    static bool looksLikeText(const QByteArray &line);
    static Command split(const QString &line);

    // "<id>, <size>, <source>" of NEWM/RESM; false when it does not read.
    static bool emailStart(const QString &argument, QString &emailId, qint64 &size, QString &source);
    // "<user>, <password>": the user is an e-mail address and has no ", ";
    // the password may.
    static void login(const QString &argument, QString &user, QString &password);
    // "<name or id>, 0" of NEWA/RESA: the name may contain ", " itself.
    static QString beforeLastSeparator(const QString &argument);

    // The request line of an HTTP request whose head is complete: 0 and the
    // method and target, or the status to answer (400, 405).
    static int requestLine(const QByteArray &request, QByteArray &method, QByteArray &target);
};
