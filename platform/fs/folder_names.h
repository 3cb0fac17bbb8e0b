// The names in a folder without reading anything about the files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovplat {

// The names in a folder (a Windows or host path), as they are on disk and
// without "." and ".."; nothing is read about the files themselves, so it is
// much cheaper than FindFirstFile on a large folder. Empty when the folder
// cannot be read.
std::vector<std::string> folder_names(std::string_view dir);

}  // namespace kovplat
