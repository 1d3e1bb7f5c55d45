#pragma once
// A name that a directory search gave, carried to the calls that use it. It
// is the host's name as it is: it may hold "\" or begin with ":", which a
// DOS path cannot, so it is never joined to its directory as DOS text and
// split again. A mark that no host name can hold stands between the two.

#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr char kListedNameMark = '\0';

// `directory` is a DOS directory ending in "\", or a drive's "X:".
inline std::string WithListedName(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += kListedNameMark;
  path += name;
  return path;
}

struct ListedName {
  std::string_view directory;  // as given to WithListedName
  std::string_view name;
};

// The two parts of a path made by WithListedName; nothing for any other (a
// mark anywhere else is a byte no name can hold, refused as such).
inline std::optional<ListedName> SplitListedName(std::string_view path) {
  const size_t mark = path.find(kListedNameMark);
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view directory = path.substr(0, mark);
  const bool afterDirectory = (!directory.empty() && directory.back() == '\\') ||
                              (directory.size() == 2 && directory[1] == ':');
  if (!afterDirectory) return std::nullopt;
  return ListedName{directory, path.substr(mark + 1)};
}

}  // namespace qv
