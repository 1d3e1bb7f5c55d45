#include "platform/hostfs/delete_rights.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/dos_error.h"
#include "platform/hostfs/host_errors.h"

namespace qv {

int DeleteRefusalIn(const std::string& folder, const std::string& name) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  // With the effective user's rights, as unlink is judged; a read-only
  // mount refuses even the super-user.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return errno == EACCES || errno == EPERM || errno == EROFS ? ErrorNumberFor(errno) : 0;
  }
  // The process never changes its user.
  static const uid_t user = geteuid();
  if ((info.st_mode & S_ISVTX) == 0 || user == 0 || info.st_uid == user) return 0;
  struct stat file {};
  const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
  if (lstat(path.c_str(), &file) != 0 || file.st_uid == user) return 0;
  return err::kPermissionDenied;
}

}  // namespace qv
