#pragma once

#include "ComObject.h"

#include <QString>

class RegistryFile;

// Creating objects by ProgID, in place of COM's class registration: a class
// is recorded in the registry file under "Software\Classes\<ProgID>" with the
// path of the library that serves it; creating one loads that library (once
// per process; it stays loaded) and asks its DllGetClassObject.
class ComFactory
{
public:
    static QString classKey(const QString &progId);
    static constexpr const char *kServerValue = "InprocServer32";

    // Records / removes the class. False when the registry file cannot be written.
    static bool registerClass(RegistryFile &registry, const QString &progId, const QString &libraryPath);
    static bool unregisterClass(RegistryFile &registry, const QString &progId);
    // The library recorded for the class; empty when none.
    static QString serverPath(const RegistryFile &registry, const QString &progId);

    // A new object of the class. Raises ComError 429 when the class is not
    // recorded, its library cannot be loaded or it refuses the ProgID.
    static ComPtr CreateObject(const QString &progId);
    static ComPtr CreateObject(const RegistryFile &registry, const QString &progId);

    // The library's own DllCanUnloadNow; S_OK when the library is not loaded.
    static int DllCanUnloadNow(const QString &libraryPath);
};
