#pragma once
// A path as drive, directory and name.

#include <string>
#include <string_view>

namespace qv {

struct PathParts {
  std::string Drive;      // "C:"
  std::string Directory;  // ends with "\"
  std::string Name;
  // The directory and name in the spelling the file services are asked
  // with, so that an exact spelling wins over one that differs only in
  // letter case: as typed (the directory as Directory, before upper-casing).
  // Empty when not known; Directory and Name stand in then.
  std::string TypedDirectory = {};
  std::string TypedName = {};
};

// Drive from "X:" at the front, directory up to the last "\", name after it.
PathParts SplitPath(std::string_view path);
// Drops every "." component; keeps a leading "\" and ".." where they stand.
std::string CleanDirectory(std::string_view directory);
// Drive + directory without its final "\", except for the root.
std::string DirectoryLocation(const PathParts& parts);
// Drive + the directory as the file services are asked for it (ends with
// "\"), and the same as a location.
std::string SpelledDirectory(const PathParts& parts);
std::string SpelledLocation(const PathParts& parts);
bool HasWildcards(std::string_view name);
// The part after the last "\" (all of it when there is none).
std::string_view FileNamePart(std::string_view path);

}  // namespace qv
