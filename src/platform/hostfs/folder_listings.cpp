#include "platform/hostfs/folder_listings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text/letter_case.h"

namespace qv {

bool FolderListings::HoldsExactly(int folder, const std::string& component) {
  struct stat info {};
  return fstatat(folder, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> FolderListings::Spelling(int folder, FolderKey key,
                                                    const std::string& component, bool onShare) {
  if (onShare && HoldsExactly(folder, component)) return component;
  FoldedNameSet& listing = ListingOf(folder, key);
  // What the listing offers is confirmed: another program may have removed
  // it. What it lacks is taken as absent until the next pass: a new file
  // takes its name exclusively in the end, so one that appeared meanwhile
  // is found then.
  while (const auto spelling = listing.Find(component)) {
    if (HoldsExactly(folder, *spelling)) return spelling;
    listing.Remove(*spelling);
  }
  return std::nullopt;
}

bool FolderListings::Holds(int folder, FolderKey key, const std::string& component, bool onShare) {
  if (onShare) return HoldsExactly(folder, component);
  FoldedNameSet& listing = ListingOf(folder, key);
  if (!listing.HoldsExactly(component)) return false;
  if (HoldsExactly(folder, component)) return true;
  listing.Remove(component);
  return false;
}

std::optional<std::string> FolderListings::SpellingAt(const std::string& directory,
                                                      const std::string& component) {
  // A folder on the way to a held one: most often there as spelled.
  struct stat exact {};
  const std::string path = directory == "/" ? "/" + component : directory + "/" + component;
  if (lstat(path.c_str(), &exact) == 0) return component;
  if (errno != ENOENT || !MayHaveCaseTwins(component)) return std::nullopt;
  const int folder = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> found;
  if (fstat(folder, &info) == 0) found = Spelling(folder, {info.st_dev, info.st_ino}, component);
  close(folder);
  return found;
}

void FolderListings::Added(FolderKey key, const std::string& name) {
  const auto listing = byFolder_.find(key);
  if (listing != byFolder_.end()) listing->second.Add(name);
}

void FolderListings::Removed(FolderKey key, const std::string& name) {
  const auto listing = byFolder_.find(key);
  if (listing != byFolder_.end()) listing->second.Remove(name);
}

// A folder that cannot be read (search permission only) lists nothing: its
// exact names still work.
FoldedNameSet& FolderListings::ListingOf(int folder, FolderKey key) {
  const auto known = byFolder_.find(key);
  if (known != byFolder_.end()) return known->second;
  FoldedNameSet& listing = byFolder_[key];
  const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return listing;
  DIR* entries = fdopendir(readable);
  if (entries == nullptr) {
    close(readable);
    return listing;
  }
  while (const struct dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") listing.Add(name);
  }
  closedir(entries);
  return listing;
}

}  // namespace qv
