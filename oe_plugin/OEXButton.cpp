/*
 * Wraps the hook library's message-window button. It is made on the root object with this object
 * as the callback context, placed on a toolbar by Create and released on destruction; clicks
 * return through clickRaised as OnMsgWndClick.
 */
#include "OEXButton.h"

#include "OEHookLibrary.h"
#include "OEXRoot.h"

OEXButton::OEXButton(const OEHookLibrary &library, OEXRoot &root, QObject *parent)
    : QObject(parent)
    , m_library(library)
{
    const oehook_button_events events{this, &OEXButton::clickRaised};
    library.check(library.api().button_create(root.handle(), &events, &m_button), "OEXButton.Create");
}

OEXButton::~OEXButton()
{
    m_library.api().button_release(m_button);
}

void OEXButton::Create(qint32 toolbarId, const QString &caption, const QString &bitmap, const QString &hotBitmap)
{
    // The UTF-8 copies live until the library call returns, so the pointers handed to it stay
    // valid.
    const QByteArray captionText = caption.toUtf8(), bitmapPath = bitmap.toUtf8(), hotPath = hotBitmap.toUtf8();
    m_library.check(m_library.api().button_place(m_button, toolbarId, captionText.constData(), bitmapPath.constData(),
                                                 hotPath.constData()),
                    "OEXButton.Create");
}

void OEXButton::clickRaised(void *context, int32_t msgWndId)
{
    try {
        emit static_cast<OEXButton *>(context)->OnMsgWndClick(msgWndId);
    } catch (...) {
    }
}
