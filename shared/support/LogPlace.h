#pragma once

#include <QString>

// Where a program of the client keeps its logs (and, when the per-user
// application directory cannot be used, its data). Beside the program, in
// temp/, as long as that can be written: a build or a copy the user owns.
// An installed program lives in a folder only root may write, so its logs go
// to the user's own state folder instead.
class LogPlace
{
public:
    // "<program>/temp/logs/" when that folder exists and can be written, else
    // "<state>/logs/"; always ending in "/". The state folder is created (for
    // its owner only) when it is chosen.
    static QString logDirectory(const QString &programDirectory);
    // "<program>/temp/UserData/" or "<state>/UserData/", by the same rule.
    static QString fallbackDataDirectory(const QString &programDirectory);
    // $XDG_STATE_HOME/Porvalo/ (default ~/.local/state/Porvalo/), ending in "/".
    static QString userStateDirectory();
    // True when the program's own temp/ folder is the place.
    static bool besideProgram(const QString &programDirectory);
};
