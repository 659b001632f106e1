#pragma once

#include "oehook.h"

#include <QObject>
#include <QString>

class OEHookLibrary;
class OEXRoot;

// The hook library's button in the message windows: tells which window it was clicked in.
class OEXButton : public QObject
{
    Q_OBJECT
public:
    OEXButton(const OEHookLibrary &library, OEXRoot &root, QObject *parent = nullptr);
    ~OEXButton() override;

    // Puts the button on the toolbar with its caption and pictures.
    void Create(qint32 toolbarId, const QString &caption, const QString &bitmap, const QString &hotBitmap);

signals:
    void OnMsgWndClick(qint32 msgWndId);

private:
    static void clickRaised(void *context, int32_t msgWndId);

    const OEHookLibrary &m_library;
    oehook_button *m_button = nullptr;
};
