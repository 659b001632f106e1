#pragma once

#include <QString>

namespace GUID {

// A fresh random GUID in braced registry form: "{" 8-4-4-4-12 upper-case
// hexadecimal digits "}", 38 characters.
QString CreateGuidString();

} // namespace GUID
