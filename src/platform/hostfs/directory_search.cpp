/*
 * Reads a whole host folder in one go, keeps the entries that pass the name mask and the attribute
 * mask, sorts them and hands them out one by one. MatchingEntries takes an entry's kind from its
 * directory record where that settles it, otherwise from fstatat, and turns it into DOS bits to
 * filter by. DirectorySearch then owns the resulting list, which Start replaces and Next walks.
 */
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

// Read-only is left out, so a read-only file is found even with attribute mask 0.
constexpr int kKindBits = attr::kHidden | attr::kSystem | attr::kDirectory;

}  // namespace

EntryFacts FactsOfEntry(int directory, const char* name, unsigned char type, bool lengths) {
  switch (type) {
    case DT_DIR:
      // The record tells no permissions; without S_IWUSR, AttributeBitsOf would show the directory
      // as read-only.
      return {S_IFDIR | S_IWUSR, 0, false};
    case DT_FIFO:
      return {S_IFIFO, 0, false};
    case DT_SOCK:
      return {S_IFSOCK, 0, false};
    case DT_CHR:
      return {S_IFCHR, 0, false};
    case DT_BLK:
      return {S_IFBLK, 0, false};
    case DT_REG:
      // The kind alone settles what a search finds; only the length needs
      // a look at the file.
      if (!lengths) return {S_IFREG, -1, false};
      break;
    default:
      break;
  }
  const bool maybeLink = type != DT_REG;
  struct stat info {};
  if (fstatat(directory, name, &info, 0) == 0) {
    return {info.st_mode, S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0,
            maybeLink};
  }
  // Gone since it was read, or a link that leads nowhere.
  return {S_IFLNK, 0, true};
}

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

void FoundEntries::Add(std::string_view name, int64_t length, bool maybeLink) {
  if (maybeLink) maybeLinks_.emplace_back(name);
  // Split in halves and joined again in Length; -1 becomes 0xFFFFFFFF twice and comes back as -1.
  const auto bits = static_cast<uint64_t>(length);
  entries_.push_back(
      Entry{names_.Add(name), static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)});
}

int64_t FoundEntries::Length(size_t k) const {
  return static_cast<int64_t>((uint64_t{entries_[k].lengthHigh} << 32) | entries_[k].lengthLow);
}

void FoundEntries::Sort() {
  std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
    const std::string_view left = names_.View(a.place);
    const std::string_view right = names_.View(b.place);
    const int folded = CompareFoldedNames(left, right);
    return folded != 0 ? folded < 0 : left < right;
  });
}

FoundEntries MatchingEntries(int folder, std::string_view mask, int attributes, bool lengths) {
  // Opening "." anew gives the read its own position and leaves `folder` open for the caller.
  const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw DosError(ErrorNumberFor(errno));
  }
  std::unique_ptr<DIR, CloseDirectory> directory(fdopendir(readable));
  if (!directory) {
    // Only a successful fdopendir takes the descriptor over.
    close(readable);
    throw DosError(ErrorNumberFor(errno));
  }
  FoundEntries found;
  while (true) {
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const struct dirent* entry = readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) throw DosError(ErrorNumberFor(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MaskMatches(mask, name)) continue;
    const EntryFacts facts =
        FactsOfEntry(dirfd(directory.get()), entry->d_name, entry->d_type, lengths);
    const int bits = AttributeBitsOf(name, facts.mode);
    // A hidden directory has 2 + 16 = 18; with `attributes` 16 the 2 is left over and the entry is
    // skipped.
    if ((bits & kKindBits & ~attributes) != 0) continue;
    found.Add(name, facts.length, facts.maybeLink);
  }
  found.Sort();
  return found;
}

std::string DirectorySearch::Start(FoundEntries entries) {
  entries_ = std::move(entries);
  next_ = 0;
  return Next();
}

// Each name is handed over once; the list goes as soon as the search ends,
// so a search of a big directory holds no memory afterwards.
std::string DirectorySearch::Next() {
  if (next_ >= entries_.Count()) {
    entries_ = FoundEntries();
    next_ = 0;
    lastLength_ = -1;
    return {};
  }
  lastLength_ = entries_.Length(next_);
  // Handed out as a copy, since the list behind the view is dropped at the end.
  return std::string(entries_.Name(next_++));
}

}  // namespace qv
