// What WinExec and CreateProcessA share: the split of a command line.
#pragma once

#include <string>
#include <vector>

namespace kovplat {

// Words at blanks; a word in double quotes keeps its blanks.
std::vector<std::string> split_command(const std::string& line);

}  // namespace kovplat
