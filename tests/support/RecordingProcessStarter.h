#pragma once

#include "ProcessStarter.h"

#include <QList>

// Remembers the programs it was asked to start instead of starting them.
class RecordingProcessStarter : public ProcessStarter
{
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    QList<Start> starts;

    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        starts.append({program, arguments});
        return true;
    }
};
