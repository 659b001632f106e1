#include "OEXInit.h"

#include "OEHookLibrary.h"

OEXInit::OEXInit(const OEHookLibrary &library, QObject *parent)
    : QObject(parent)
    , m_library(library)
{
    const oehook_init_events events{this, &OEXInit::initRaised, &OEXInit::shutdownRaised};
    library.check(library.api().init_create(&events, &m_init), "OEXInit.Create");
}

OEXInit::~OEXInit()
{
    m_library.api().init_release(m_init);
}

// The library calls in from its own frames: nothing may be thrown back at it.
void OEXInit::initRaised(void *context)
{
    try {
        emit static_cast<OEXInit *>(context)->OnInitOEX();
    } catch (...) {
    }
}

void OEXInit::shutdownRaised(void *context)
{
    try {
        emit static_cast<OEXInit *>(context)->OnShutdownOEX();
    } catch (...) {
    }
}
