#include "SingletonServer.h"

#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "ProgramLocation.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString &productName()
{
    static QString name;
    return name;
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
    static ApplicationLog log(ProductName(), ProgramLocation::directory() + QStringLiteral("/temp/logs/"));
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
