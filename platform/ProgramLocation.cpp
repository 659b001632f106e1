#include "ProgramLocation.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace {

QString executablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

QString ProgramLocation::modulePath()
{
    // dladdr names the shared object that holds this function; for code linked
    // into the main executable it may give only argv[0], so the kernel's own
    // link is the better answer there.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ProgramLocation::modulePath), &info) != 0 && info.dli_fname) {
        const QFileInfo module(QString::fromLocal8Bit(info.dli_fname));
        const QString exe = executablePath();
        if (module.isAbsolute() && module.exists()) {
            const QString canonical = module.canonicalFilePath();
            if (!canonical.isEmpty())
                return canonical;
        }
        if (!exe.isEmpty())
            return exe;
    }
    return executablePath();
}

QString ProgramLocation::directory()
{
    return QFileInfo(modulePath()).absolutePath();
}
