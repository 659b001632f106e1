#pragma once

#include <QString>
#include <QStringList>

// Starting another program, behind an interface so that tests can see what
// would have been started without starting it.
class ProcessStarter
{
public:
    virtual ~ProcessStarter() = default;
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;

    // The real thing: a detached process that outlives its starter.
    static ProcessStarter &system();
};
