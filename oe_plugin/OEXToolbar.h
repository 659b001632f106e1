#pragma once

#include "oehook.h"

#include <QtGlobal>

class OEHookLibrary;

// The hook library's toolbar of the message windows.
class OEXToolbar
{
public:
    OEXToolbar(const OEHookLibrary &library, oehook_toolbar *toolbar);
    ~OEXToolbar();
    OEXToolbar(const OEXToolbar &) = delete;
    OEXToolbar &operator=(const OEXToolbar &) = delete;

    // The two settings that make the toolbar take the button.
    void setShown(bool shown);
    void setLargeButtons(bool large);
    qint32 id();

private:
    const OEHookLibrary &m_library;
    oehook_toolbar *m_toolbar;
};
