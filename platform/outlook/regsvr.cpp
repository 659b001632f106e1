// Registers in-process server libraries for the current user, as the
// installer would: regsvr [-u] LIBRARY... calls each library's
// DllRegisterServer (or, with -u, DllUnregisterServer).
#include "ComServer.h"

#include <QByteArray>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

int main(int argc, char **argv)
{
    bool unregister = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "-u") == 0) {
        unregister = true;
        first = 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: regsvr [-u] LIBRARY...\n");
        return 2;
    }
    int failures = 0;
    for (int i = first; i < argc; ++i) {
        // The full path, so that the registry records where the library is.
        const QByteArray path = QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath().toLocal8Bit();
        void *library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "%s: %s\n", argv[i], dlerror());
            ++failures;
            continue;
        }
        const char *entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
        auto function = reinterpret_cast<ComServer::PlainFunction>(dlsym(library, entry));
        if (!function) {
            std::fprintf(stderr, "%s: no %s\n", argv[i], entry);
            ++failures;
            continue;
        }
        const int result = function();
        if (result != ComServer::S_OK) {
            std::fprintf(stderr, "%s: %s failed (0x%08X)\n", argv[i], entry, static_cast<unsigned>(result));
            ++failures;
            continue;
        }
        std::printf("%s: %s succeeded\n", path.constData(), entry);
    }
    return failures == 0 ? 0 : 1;
}
