/*
 * Mounts a tmpfs on construction and detaches it on destruction, keeping a failure as text so that
 * a test can skip.
 */
#include "support/tmpfs_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace qvtest {

TmpfsMount::TmpfsMount(const std::filesystem::path& where, const std::string& options)
    : where_(where) {
  std::filesystem::create_directories(where_);
  if (mount("qvtest", where_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    reason_ =
        std::string("mount failed: ") + strerror(errno) + " (run as root, or inside unshare -Urm)";
  }
}

TmpfsMount::~TmpfsMount() {
  // A lazy detach succeeds even while files are open.
  if (mounted_) umount2(where_.c_str(), MNT_DETACH);
}

void TmpfsMount::Empty() {
  // Only the entries go; the mount and its size limit stay.
  for (const auto& entry : std::filesystem::directory_iterator(where_)) {
    std::filesystem::remove_all(entry.path());
  }
}

void TmpfsMount::RemountReadOnly() {
  // MS_REMOUNT changes the existing mount in place, so its files remain.
  mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
}

}  // namespace qvtest
