#pragma once

#include "UrlOpener.h"

// The real thing: QDesktopServices, i.e. the user's browser.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QString &url) override;
};
