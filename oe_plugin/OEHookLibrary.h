#pragma once

#include "oehook.h"

#include <QString>

// The Outlook Express hook library, loaded from a file with dlopen. Its
// functions are reached through api(); a failed call becomes an AppError.
class OEHookLibrary
{
public:
    // Error numbers of failed hook calls: this base plus the library's result code.
    static constexpr int kErrorBase = 31000;

    OEHookLibrary() = default;
    ~OEHookLibrary();
    OEHookLibrary(const OEHookLibrary &) = delete;
    OEHookLibrary &operator=(const OEHookLibrary &) = delete;

    // False when the file is missing, is no loadable library or does not
    // offer the interface version this program was built for.
    bool load(const QString &path);
    void unload();
    bool isLoaded() const { return m_api != nullptr; }
    QString errorString() const { return m_error; }

    const oehook_api &api() const { return *m_api; }
    // Raises AppError(kErrorBase + result, source, the library's text) unless result is OEHOOK_OK.
    void check(oehook_result result, const char *source) const;
    // Takes a text the library handed out: UTF-8 into a QString, and frees it.
    QString takeText(oehook_text &text) const;

private:
    void *m_handle = nullptr;
    const oehook_api *m_api = nullptr;
    QString m_error;
};
