/*
 * Loads the hook library with dlopen, asks its entry point for the API table at
 * OEHOOK_API_VERSION, and keeps the table only if the version it reports matches. check turns any
 * result other than OK into an AppError, and takeText copies text owned by the library and then
 * frees it. Loading again, or destroying the object, unloads the previous library first.
 */
#include "OEHookLibrary.h"

#include "AppError.h"

#include <QFile>

#include <dlfcn.h>

OEHookLibrary::~OEHookLibrary()
{
    unload();
}

bool OEHookLibrary::load(const QString &path)
{
    // Any library loaded earlier is released before the new one is opened.
    unload();
    // RTLD_NODELETE: events the library queued may still sit in the event
    // loop when it is freed; its code must stay mapped for them.
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_handle) {
        const char *why = ::dlerror();
        m_error = why ? QString::fromLocal8Bit(why) : QStringLiteral("dlopen failed");
        return false;
    }
    ::dlerror();
    auto entry = reinterpret_cast<oehook_get_api_fn>(::dlsym(m_handle, OEHOOK_ENTRY_POINT));
    const oehook_api *api = entry ? entry(OEHOOK_API_VERSION) : nullptr;
    // On a missing entry point or a version mismatch, the library is unloaded again and m_error
    // says which of the two happened.
    if (!api || api->version != OEHOOK_API_VERSION) {
        m_error = entry ? QStringLiteral("the library does not offer interface version %1").arg(OEHOOK_API_VERSION)
                        : QStringLiteral("the library has no %1").arg(QLatin1String(OEHOOK_ENTRY_POINT));
        unload();
        return false;
    }
    m_api = api;
    return true;
}

void OEHookLibrary::unload()
{
    m_api = nullptr;
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

void OEHookLibrary::check(oehook_result result, const char *source) const
{
    if (result == OEHOOK_OK)
        return;
    const char *text = m_api ? m_api->describe(result) : nullptr;
    // The error code is kErrorBase plus the hook result. The library's own description is used
    // when an API table is loaded.
    throw AppError(kErrorBase + result, QString::fromLatin1(source),
                   text ? QString::fromUtf8(text) : QStringLiteral("The hook library failed"));
}

QString OEHookLibrary::takeText(oehook_text &text) const
{
    const QString out = QString::fromUtf8(text.data, static_cast<qsizetype>(text.size));
    // The text is freed through the library right after copying, so it must have come from that
    // library and must not be used again.
    m_api->free_text(&text);
    return out;
}
