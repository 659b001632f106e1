/*
 * Appends one tag, value, tag element in CR LF lines, with the value UTF-8 encoded.
 */
#include "ElementWriter.h"

void ElementWriter::append(QByteArray &out, const char *tag, const QString &value)
{
    out += '<';
    out += tag;
    out += ">\r\n";
    out += value.toUtf8();
    out += "\r\n</";
    out += tag;
    out += ">\r\n";
}
