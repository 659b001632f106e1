/*
 * Wraps a toolbar handle of the hook library: both setters pass their flag as 1 or 0, id reads the
 * toolbar's number, every call goes through check so a failure becomes AppError, and the handle is
 * released on destruction.
 */
#include "OEXToolbar.h"

#include "OEHookLibrary.h"

OEXToolbar::OEXToolbar(const OEHookLibrary &library, oehook_toolbar *toolbar)
    : m_library(library)
    , m_toolbar(toolbar)
{
}

OEXToolbar::~OEXToolbar()
{
    m_library.api().toolbar_release(m_toolbar);
}

void OEXToolbar::setShown(bool shown)
{
    m_library.check(m_library.api().toolbar_set_shown(m_toolbar, shown ? 1 : 0), "OEXToolbar.setShown");
}

void OEXToolbar::setLargeButtons(bool large)
{
    m_library.check(m_library.api().toolbar_set_large_buttons(m_toolbar, large ? 1 : 0), "OEXToolbar.setLargeButtons");
}

qint32 OEXToolbar::id()
{
    int32_t id = 0;
    m_library.check(m_library.api().toolbar_get_id(m_toolbar, &id), "OEXToolbar.id");
    return id;
}
