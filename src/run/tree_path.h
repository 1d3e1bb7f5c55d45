#pragma once
// A listed file's path below the source folder when subfolders are copied
// (/E): the host names of its folders and its own name, joined by "/",
// which no host name holds. A file of the source folder itself is its bare
// name.

#include <string>
#include <string_view>

#include "platform/fs/listed_name.h"

namespace qv {

inline constexpr char kTreeSeparator = '/';

// "a/b/x.txt" gives "a/b/"; a bare name gives "".
inline std::string_view TreeFolderOf(std::string_view listed) {
  const size_t last = listed.rfind(kTreeSeparator);
  return last == std::string_view::npos ? std::string_view() : listed.substr(0, last + 1);
}

inline std::string_view BareNameOf(std::string_view listed) {
  return listed.substr(TreeFolderOf(listed).size());
}

// The folders as DOS text: "a/b/" gives "a\b\".
inline std::string DosFolderText(std::string_view treeFolder) {
  std::string text(treeFolder);
  for (char& c : text) {
    if (c == kTreeSeparator) c = '\\';
  }
  return text;
}

// The path as the screen shows it: "a\b\x.txt".
inline std::string ShownTreePath(std::string_view listed) {
  return DosFolderText(listed);
}

// The full name of a listed file below `directory` (a DOS directory ending
// in "\\"), for the file services: its folders as DOS text, its own name as
// listed.
inline std::string ListedPathIn(const std::string& directory, std::string_view listed) {
  return WithListedName(directory + DosFolderText(TreeFolderOf(listed)), BareNameOf(listed));
}

}  // namespace qv
