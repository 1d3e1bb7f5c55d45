#pragma once
// A path as drive, directory and name.

#include <string>
#include <string_view>

namespace qv {

struct PathParts {
  std::string Drive;      // "C:"
  std::string Directory;  // ends with "\"
  std::string Name;
};

// Drive from "X:" at the front, directory up to the last "\", name after it.
PathParts SplitPath(std::string_view path);
// Drops every "." component; keeps a leading "\" and ".." where they stand.
std::string CleanDirectory(std::string_view directory);
// Drive + directory without its final "\", except for the root.
std::string DirectoryLocation(const PathParts& parts);
bool HasWildcards(std::string_view name);
// The part after the last "\" (all of it when there is none).
std::string_view FileNamePart(std::string_view path);

}  // namespace qv
