#pragma once

#include "oehook.h"

#include <QObject>

class OEHookLibrary;

// The hook library's initialisation object: tells when Outlook Express has
// started with the hook in place and when it has ended.
class OEXInit : public QObject
{
    Q_OBJECT
public:
    // Raises AppError when the library cannot create it.
    explicit OEXInit(const OEHookLibrary &library, QObject *parent = nullptr);
    ~OEXInit() override;

    oehook_init *handle() const { return m_init; }

signals:
    void OnInitOEX();
    void OnShutdownOEX();

private:
    static void initRaised(void *context);
    static void shutdownRaised(void *context);

    const OEHookLibrary &m_library;
    oehook_init *m_init = nullptr;
};
