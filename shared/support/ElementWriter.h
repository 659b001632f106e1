#pragma once

#include <QByteArray>
#include <QString>

// Writes the element form the settings and queue files share: an opening tag
// line, the value, a closing tag line, each ended by CR LF. The value goes in
// as it is, line breaks included; LineReader reads it back.
class ElementWriter
{
public:
    static void append(QByteArray &out, const char *tag, const QString &value);
};
