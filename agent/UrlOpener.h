#pragma once

#include <QString>

// Opens an address with the desktop's default handler. The windows get one
// handed in, so that tests can see which address a click would open.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QString &url) = 0;
};
