/*
 * Each handle holds its own share of the connection, so the connection outlives init_release while
 * handles remain; run names the run the handle was made in.
 */
#pragma once

// The library's objects behind the opaque handles of oehook.h.
#include "HookConnection.h"
#include "oehook.h"

#include <memory>

struct oehook_init
{
    std::shared_ptr<HookConnection> connection;
};

struct oehook_oe
{
    std::shared_ptr<HookConnection> connection;
    quint64 run;
    oehook_oe_events events;
};

struct oehook_toolbar
{
    std::shared_ptr<HookConnection> connection;
    quint64 run;
    qint32 id;
};

struct oehook_button
{
    std::shared_ptr<HookConnection> connection;
    quint64 run;
    quint32 id;
    oehook_button_events events;
};

struct oehook_message
{
    std::shared_ptr<HookConnection> connection;
    quint64 run;
    qint32 window;
};
