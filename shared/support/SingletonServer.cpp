#include "SingletonServer.h"

#include "AppSettings.h"
#include "ApplicationLog.h"
#include "AppError.h"
#include "EmailQueue.h"
#include "LogPlace.h"
#include "ProgramLocation.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>

#include <cstdio>
#include <new>

namespace {

QString &productName()
{
    static QString name;
    return name;
}

// The log beside the program, or in the user's state folder when the program
// lives where the user cannot write. Without any place the program still runs:
// it says so on standard error and its lines are lost.
ApplicationLog &openSharedLog()
{
    const QString directory = LogPlace::logDirectory(ProgramLocation::directory());
    try {
        static ApplicationLog log(SingletonServer::ProductName(), directory);
        return log;
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s: no log is written: %s\n", qPrintable(SingletonServer::ProductName()),
                     qPrintable(error.description()));
    }
    static ApplicationLog unwritten(SingletonServer::ProductName(), directory, QDate::currentDate(), std::nothrow);
    return unwritten;
}

} // namespace

void SingletonServer::SetProductName(const QString &name)
{
    productName() = name;
}

QString SingletonServer::ProductName()
{
    if (!productName().isEmpty())
        return productName();
    return QFileInfo(ProgramLocation::modulePath()).completeBaseName();
}

ApplicationLog &SingletonServer::SharedLog()
{
    static ApplicationLog &log = openSharedLog();
    return log;
}

AppSettings &SingletonServer::SharedSettings()
{
    static AppSettings settings(SharedLog());
    return settings;
}

EmailQueue &SingletonServer::SharedQueue()
{
    static EmailQueue queue(SharedSettings(), SharedLog());
    return queue;
}
