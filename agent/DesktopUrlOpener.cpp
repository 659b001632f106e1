#include "DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopUrlOpener::open(const QString &url)
{
    // The address is already encoded; TolerantMode would re-read "%xx".
    return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}
