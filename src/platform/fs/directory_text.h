#pragma once
// How a drive's current directory is written back to the program.

#include <string>
#include <vector>

namespace qv {

// "C:\WORK\SUB" for `letter` C and the components WORK, SUB; "C:\" for none.
std::string DirectoryText(char letter, const std::vector<std::string>& components);

}  // namespace qv
