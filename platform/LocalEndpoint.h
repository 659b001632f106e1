#pragma once

#include <QString>

// The per-user local endpoint a program holds while it runs, named after its
// window title. It stands in for "a top-level window with this title exists":
// the endpoint answers exactly while its owner is alive.
class LocalEndpoint
{
public:
    // Full path of the endpoint for `title`, in the user's runtime directory
    // ($XDG_RUNTIME_DIR, else a private folder under the temporary directory).
    // Raises AppError when that folder exists but is not this user's alone.
    static QString pathFor(const QString &title);
    // True when a program holds the endpoint for `title` and accepts connections.
    static bool answers(const QString &title, int timeoutMs = 1000);
};
