#pragma once
// Where a folder on a network share lies on its server, as far as the
// mount table (/proc/self/mountinfo) tells it: the share a mount shows (its
// file system type and source) and the folder's path from the share's root.
// Two mounts that show the same share and path show one folder.

#include <sys/types.h>

#include <optional>
#include <string>

namespace qv {

struct ServerFolder {
  std::string share;  // "fuse.sshfs user@host:/srv", "nfs4 server:/export"
  std::string path;   // below the share's root, "/" separated
  bool operator==(const ServerFolder&) const = default;
};

// The server folder of the folder at `hostPath` on `device`; nothing when no
// mount of that device holds the path (no mount table to read, a path the
// table does not spell).
std::optional<ServerFolder> ServerFolderOf(const std::string& hostPath, dev_t device);

}  // namespace qv
