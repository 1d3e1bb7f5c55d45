#pragma once
// How a drive's current directory is written back to the program, and how
// "." and ".." in a written path are taken away.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// "C:\WORK\SUB" for `letter` C and the components WORK, SUB; "C:\" for none.
std::string DirectoryText(char letter, const std::vector<std::string>& components);

// `path` split at `separator` and applied to `parts`: empty parts and "."
// are dropped, ".." takes the last part away (at the root it stays there).
void ApplyPathParts(std::vector<std::string>& parts, std::string_view path, char separator);

}  // namespace qv
