/*
 * Keeps one name set per folder in a list searched from the front. Add and Holds both cut the path
 * with Split, so they agree on where the folder ends.
 */
#include "platform/text/folded_path_set.h"

#include <algorithm>

namespace qv {

std::pair<std::string_view, std::string_view> FoldedPathSet::Split(std::string_view path) {
  // The length 2 keeps the NUL among the separators. "C:\A\B" gives "C:\A\" and "B"; a path
  // without a separator gets an empty folder.
  const size_t last = path.find_last_of(std::string_view("\\\0", 2));
  if (last == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, last + 1), path.substr(last + 1)};
}

void FoldedPathSet::Add(std::string_view path) {
  const auto [folder, name] = Split(path);
  auto held = std::find_if(folders_.begin(), folders_.end(),
                           [folder = folder](const auto& entry) { return entry.first == folder; });
  if (held == folders_.end()) {
    folders_.emplace_back(std::string(folder), FoldedNameSet());
    held = folders_.end() - 1;
  }
  held->second.Add(name);
}

bool FoldedPathSet::Holds(std::string_view path) const {
  const auto [folder, name] = Split(path);
  for (const auto& [heldFolder, names] : folders_) {
    if (heldFolder == folder) return names.HoldsExactly(name);
  }
  return false;
}

}  // namespace qv
