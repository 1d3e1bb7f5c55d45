/*
 * Takes DOS paths apart and puts them together again as plain text, without asking the file
 * system. SplitPath leaves the typed spellings empty; the Spelled functions use the typed
 * directory once a caller has filled it in, and Directory until then.
 */
#include "run/path_parts.h"

#include <vector>

namespace qv {

// "C:\A\B.TXT" gives "C:", "\A\" and "B.TXT"; "C:X" gives an empty directory, and a path ending in
// "\" an empty name.
PathParts SplitPath(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    parts.Drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  const size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) {
    parts.Name = std::string(path);
  } else {
    parts.Directory = std::string(path.substr(0, slash + 1));
    parts.Name = std::string(path.substr(slash + 1));
  }
  return parts;
}

std::string CleanDirectory(std::string_view directory) {
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (true) {
    const size_t end = directory.find('\\', start);
    // At the last component end is npos, and the huge count is cut to what is left. Empty
    // components are kept, as they carry the outer backslashes: "\A\.\B\" becomes "\A\B\".
    std::string_view component = directory.substr(start, end - start);
    if (component != ".") kept.push_back(component);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '\\';
    out += kept[i];
  }
  // "\." leaves one empty component, which must still name the root.
  if (out.empty() && !directory.empty() && directory[0] == '\\') out.push_back('\\');
  return out;
}

std::string DirectoryLocation(const PathParts& parts) {
  std::string location = parts.Drive;
  location.append(parts.Directory);
  // The root keeps its backslash because "C:" alone means the current directory of that drive, not
  // "C:\".
  if (parts.Directory != "\\" && !location.empty() && location.back() == '\\') {
    location.pop_back();
  }
  return location;
}

std::string SpelledDirectory(const PathParts& parts) {
  return parts.Drive + (parts.TypedDirectory.empty() ? parts.Directory : parts.TypedDirectory);
}

std::string SpelledLocation(const PathParts& parts) {
  // Goes through a temporary PathParts so that a typed directory gets the same exception for the
  // root.
  PathParts spelled;
  spelled.Drive = parts.Drive;
  spelled.Directory = parts.TypedDirectory.empty() ? parts.Directory : parts.TypedDirectory;
  return DirectoryLocation(spelled);
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// A drive is not split off: without a backslash "C:X" comes back whole, where SplitPath gives "X".
// The result points into the caller's text.
std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace qv
