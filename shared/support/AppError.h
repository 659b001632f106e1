#pragma once

#include <QString>

#include <stdexcept>

// The error every module raises: a number the callers can reason about, the
// source as "Module.Procedure" and a text for the user or the log.
class AppError : public std::runtime_error
{
public:
    // Numbers of the run-time errors the client raises for itself.
    enum Number : int {
        InvalidArgument = 5,
        SubscriptOutOfRange = 9,
        Overflow = 6,
        TypeMismatch = 13,
        FileNotFound = 53,
        FileAlreadyOpen = 55,
        DiskFull = 61,
        InputPastEndOfFile = 62,
        PathFileAccessError = 75,
        PathNotFound = 76,
        ObjectRequired = 424,
    };

    AppError(int number, QString source, QString description);

    int number() const { return m_number; }
    const QString &source() const { return m_source; }
    const QString &description() const { return m_description; }

private:
    int m_number;
    QString m_source;
    QString m_description;
};
