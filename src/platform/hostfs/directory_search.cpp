#include "platform/hostfs/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/fs/dos_error.h"
#include "platform/fs/dos_mask.h"
#include "platform/fs/file_services.h"
#include "platform/hostfs/host_errors.h"
#include "platform/text/letter_case.h"

namespace qv {
namespace {

struct CloseDirectory {
  void operator()(DIR* directory) const { closedir(directory); }
};

constexpr int kKindBits = attr::kHidden | attr::kSystem | attr::kDirectory;

// The entry's mode with links followed, from the directory entry's type when
// that settles it, else from the file system. Nothing is ever opened.
mode_t ModeOf(int directory, const struct dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return S_IFREG | S_IWUSR;
    case DT_DIR:
      return S_IFDIR | S_IWUSR;
    case DT_FIFO:
      return S_IFIFO;
    case DT_SOCK:
      return S_IFSOCK;
    case DT_CHR:
      return S_IFCHR;
    case DT_BLK:
      return S_IFBLK;
    default:
      break;
  }
  struct stat info {};
  if (fstatat(directory, entry.d_name, &info, 0) == 0) return info.st_mode;
  // Gone since it was read, or a link that leads nowhere.
  return S_IFLNK;
}

struct Found {
  std::string folded;
  std::string name;
  bool operator<(const Found& other) const {
    return folded != other.folded ? folded < other.folded : name < other.name;
  }
};

}  // namespace

int AttributeBitsOf(std::string_view name, mode_t mode) {
  int bits = 0;
  if (S_ISDIR(mode)) {
    bits |= attr::kDirectory;
  } else if (!S_ISREG(mode)) {
    bits |= attr::kSystem;
  }
  if (!name.empty() && name.front() == '.') bits |= attr::kHidden;
  if ((S_ISDIR(mode) || S_ISREG(mode)) && (mode & S_IWUSR) == 0) bits |= attr::kReadOnly;
  return bits;
}

std::vector<std::string> MatchingEntries(const std::string& hostDirectory, std::string_view mask,
                                         int attributes) {
  std::unique_ptr<DIR, CloseDirectory> directory(opendir(hostDirectory.c_str()));
  if (!directory) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw DosError(ErrorNumberFor(errno));
  }
  std::vector<Found> found;
  while (true) {
    errno = 0;
    const struct dirent* entry = readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) throw DosError(ErrorNumberFor(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MaskMatches(mask, name)) continue;
    const int bits = AttributeBitsOf(name, ModeOf(dirfd(directory.get()), *entry));
    if ((bits & kKindBits & ~attributes) != 0) continue;
    found.push_back(Found{FoldNameCase(name), std::string(name)});
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  names.reserve(found.size());
  for (Found& entry : found) names.push_back(std::move(entry.name));
  return names;
}

std::string DirectorySearch::Start(std::vector<std::string> names) {
  names_ = std::move(names);
  next_ = 0;
  return Next();
}

// Each name is handed over once; the list goes as soon as the search ends,
// so a search of a big directory holds no memory afterwards.
std::string DirectorySearch::Next() {
  if (next_ >= names_.size()) {
    std::vector<std::string>().swap(names_);
    next_ = 0;
    return {};
  }
  return std::move(names_[next_++]);
}

}  // namespace qv
