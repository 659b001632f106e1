#pragma once

#include "ProcessStarter.h"

// Starts nothing: a benchmark's queue must not start an agent of its own.
class NoStart : public ProcessStarter
{
public:
    bool startDetached(const QString &, const QStringList &) override { return true; }
};
