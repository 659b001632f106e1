#pragma once

#include <QString>

namespace FindSystemFolders {

// The user's folders the client knows by their old numeric identifiers.
enum SpecialFolder : int {
    Personal = 5,         // the documents folder
    AppDataRoaming = 26,  // the per-user application data folder
};

// Path of the special folder with identifier `folderId`, without a trailing
// "/"; the empty text when it cannot be resolved.
QString GetSpecialFolderPath(int folderId);

} // namespace FindSystemFolders
