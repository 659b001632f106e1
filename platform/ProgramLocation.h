#pragma once

#include <QString>

// Where the running program file lives. The client keeps its logs, icons and
// fallback data beside its own file, and the add-in is a library loaded into a
// foreign process, so "the program" is the module that holds this code: the
// executable for Kestrun and Tessick, libOlvandin.so for the add-in.
class ProgramLocation
{
public:
    // Directory of the module that contains this code, without a trailing "/".
    static QString directory();
    // Full path of that module's file.
    static QString modulePath();
};
