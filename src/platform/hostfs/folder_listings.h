#pragma once
// Which spelling of a name a host folder holds, from a listing of the folder
// read once in a copy pass and kept current with this run's own changes. A
// spelling the listing offers is confirmed by the file system before it is
// used, so a name another program removed is never taken for one that is
// there; a name another program added during the pass is seen in the next
// pass, or when the run's exclusive create or rename meets it.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/text/folded_name_set.h"

namespace qv {

// A folder by device and inode: a listing belongs to the folder, wherever
// it stands.
struct FolderKey {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FolderKey&) const = default;
};

class FolderListings {
 public:
  // The entry of the folder open as `folder` spelled `component`, else one
  // differing only in letter case (the smallest byte string when several
  // do); nothing when there is none. On a share (`onShare`) the exact
  // spelling is asked of the file system first: what its client shows of
  // an entry, the listing included, may be out of date, and only a look at
  // that entry (and an open, which the server answers) puts it right.
  std::optional<std::string> Spelling(int folder, FolderKey key, const std::string& component,
                                      bool onShare = false);
  // The same for this spelling only.
  bool Holds(int folder, FolderKey key, const std::string& component, bool onShare = false);
  // Whether the folder holds exactly this spelling, asked of the file
  // system; errno tells why not.
  static bool HoldsExactly(int folder, const std::string& component);
  // The same for a folder known by its host path; nothing too when it
  // cannot be opened.
  std::optional<std::string> SpellingAt(const std::string& directory, const std::string& component);
  // Names this run gave or took in a folder.
  void Added(FolderKey key, const std::string& name);
  void Removed(FolderKey key, const std::string& name);
  // A pass begins: every folder is read again when it is next asked about.
  void StartPass() { byFolder_.clear(); }

 private:
  FoldedNameSet& ListingOf(int folder, FolderKey key);

  std::map<FolderKey, FoldedNameSet> byFolder_;
};

}  // namespace qv
