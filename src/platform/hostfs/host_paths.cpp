#include "platform/hostfs/host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/fs/dos_error.h"
#include "platform/fs/listed_name.h"
#include "platform/hostfs/drive_map.h"
#include "platform/hostfs/file_system_kind.h"
#include "platform/hostfs/lasting_close.h"
#include "platform/hostfs/readiness_ring.h"
#include "platform/text/letter_case.h"

namespace qv {
namespace {

// One watch per cached directory; the kernel's watch budget is shared with
// other programs, so a run takes only a modest part of it.
constexpr size_t kMaxCachedDirectories = 256;

constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// After these a watch no longer describes the directory at its path.
constexpr uint32_t kWatchEnds = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

bool SameDirectory(const struct stat& a, dev_t device, ino_t inode) {
  return a.st_dev == device && a.st_ino == inode;
}

void CheckComponent(std::string_view component) {
  if (component.find('/') != std::string_view::npos ||
      component.find('\0') != std::string_view::npos) {
    throw DosError(err::kBadFileName);
  }
}

}  // namespace

DosPath ParseDosPath(std::string_view text) {
  // A listed name is one component, whatever it holds.
  if (const auto listed = SplitListedName(text)) {
    DosPath path = ParseDosPath(listed->directory);
    CheckComponent(listed->name);
    if (listed->name.empty() || listed->name == "." || listed->name == "..") {
      throw DosError(err::kBadFileName);
    }
    path.components.emplace_back(listed->name);
    path.lastListed = true;
    return path;
  }
  DosPath path;
  if (text.size() >= 2 && text[1] == ':') {
    const auto index = DriveIndex(text[0]);
    if (!index) throw DosError(err::kDeviceUnavailable);
    path.drive = static_cast<char>('A' + *index);
    text.remove_prefix(2);
  }
  if (!text.empty() && text.front() == '\\') {
    path.rooted = true;
    text.remove_prefix(1);
  }
  while (!text.empty()) {
    const size_t backslash = text.find('\\');
    const std::string_view component = text.substr(0, backslash);
    CheckComponent(component);
    path.components.emplace_back(component);
    if (backslash == std::string_view::npos) break;
    text.remove_prefix(backslash + 1);
  }
  return path;
}

std::string JoinHostPath(const std::string& root, const std::vector<std::string>& components,
                         size_t count) {
  std::string path = root;
  for (size_t k = 0; k < count && k < components.size(); ++k) {
    if (path.empty() || path.back() != '/') path += '/';
    path += components[k];
  }
  return path;
}

std::string HostPath::Full() const {
  return JoinHostPath(root, components, components.size());
}

std::string HostPath::Parent() const {
  return JoinHostPath(root, components, components.empty() ? 0 : components.size() - 1);
}

HostNames::HostNames()
    : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      folderInotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      folderReady_(std::make_unique<ReadinessRing>(folderInotify_)) {}

HostNames::~HostNames() {
  folderReady_.reset();
  if (endWithoutWaiting_ && !(byWatch_.empty() && folderWatches_.empty())) {
    CloseWithoutWaitingForWatches(inotify_, folderInotify_);
    return;
  }
  if (inotify_ >= 0) close(inotify_);
  if (folderInotify_ >= 0) close(folderInotify_);
}

std::optional<std::string> HostNames::Find(const std::string& directory,
                                           const std::string& component) {
  if (!eventsApplied_) ApplyPendingEvents();
  // A watched listing is as current as the file system itself: every change
  // to the directory has reached it through the events just applied.
  if (const Cached* listing = CachedFor(directory)) return Lookup(*listing, component);
  const std::string exact = JoinHostPath(directory, {component}, 1);
  struct stat info {};
  if (lstat(exact.c_str(), &info) == 0) return component;
  // Only a missing name is worth a case-blind look; any other failure (the
  // directory is missing or is a file) leaves nothing to find. Nor is one
  // that no other spelling could match ("*.*"): the folder is not listed.
  if (errno != ENOENT || !MayHaveCaseTwins(component)) return std::nullopt;
  return FromListing(directory, component);
}

std::optional<bool> HostNames::HeldHasExactly(const std::string& directory,
                                              const std::string& component) const {
  const auto path = watchOfPath_.find(directory);
  if (path == watchOfPath_.end()) return std::nullopt;
  const auto cached = byWatch_.find(path->second);
  if (cached == byWatch_.end()) return std::nullopt;
  return cached->second.byFolded.HoldsExactly(component);
}

std::optional<std::string> HostNames::FindInHeld(const std::string& directory, int descriptor,
                                                 const std::string& component, bool unseen) {
  const auto path = watchOfPath_.find(directory);
  if (path != watchOfPath_.end()) {
    const auto cached = byWatch_.find(path->second);
    if (cached != byWatch_.end()) return Lookup(cached->second, component);
  }
  // A folder read this pass is one no watch keeps current: a share. Its
  // first question is marked too, so the exact look-up after it is spared.
  const bool share = unseen || passListings_.count(directory) != 0;
  if (ExactlyThere(directory, descriptor, component, share)) return component;
  if (errno != ENOENT || !MayHaveCaseTwins(component)) return std::nullopt;
  return FromListing(directory, component);
}

bool HostNames::HeldHasExactlyAt(const std::string& directory, int descriptor,
                                 const std::string& component, bool unseen) {
  return ExactlyThere(directory, descriptor, component, unseen);
}

// On a share each look-up of a name that is not there goes to the server,
// and one file's turn asks about its target several times: an absent name
// is believed for a few milliseconds. The copy takes its name exclusively in
// the end, so a name that appeared meanwhile is found then. Leaves errno
// ENOENT when the name is absent.
bool HostNames::ExactlyThere(const std::string& directory, int descriptor,
                             const std::string& component, bool share) {
  std::string key;
  const auto now = std::chrono::steady_clock::now();
  if (share) {
    key = directory + '/' + component;
    const auto absent = recentlyAbsent_.find(key);
    if (absent != recentlyAbsent_.end() && now - absent->second < kAbsentFresh) {
      errno = ENOENT;
      return false;
    }
  }
  struct stat info {};
  if (fstatat(descriptor, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno != ENOENT || !share) return false;
  if (recentlyAbsent_.size() >= kMaxRecentlyAbsent) recentlyAbsent_.clear();
  recentlyAbsent_[std::move(key)] = now;
  errno = ENOENT;
  return false;
}

void HostNames::TakeInEventsFor(std::string_view name, std::chrono::steady_clock::time_point now) {
  if (name == lastNames_[0] || name == lastNames_[1]) {
    if (now - lastTakenIn_ < kEventsFresh) return;
  } else {
    lastNames_[1] = std::move(lastNames_[0]);
    lastNames_[0].assign(name);
  }
  lastTakenIn_ = now;
  // A held folder that moved must be known before its next file. The
  // listings' queue holds mostly the events of this program's own changes,
  // entered already; a moved folder's listing is dropped with it.
  const bool foldersChanged = ApplyFolderEvents();
  if (foldersChanged || now - listingsTakenIn_ >= kEventsFresh) {
    listingsTakenIn_ = now;
    ApplyListingEvents();
  }
}

void HostNames::Refresh() {
  // A change made the long way did not reach this pass's listings either.
  passListings_.clear();
  recentlyAbsent_.clear();
  lastNames_[0].clear();
  lastNames_[1].clear();
  lastTakenIn_ = {};
  listingsTakenIn_ = {};
}

void HostNames::Added(const std::string& directory, const std::string& name) {
  recentlyAbsent_.erase(directory + '/' + name);
  const auto thisPass = passListings_.find(directory);
  if (thisPass != passListings_.end()) thisPass->second.byFolded.Add(name);
  const auto path = watchOfPath_.find(directory);
  if (path == watchOfPath_.end()) return;
  const auto cached = byWatch_.find(path->second);
  if (cached != byWatch_.end()) cached->second.byFolded.Add(name);
}

void HostNames::Removed(const std::string& directory, const std::string& name) {
  const auto thisPass = passListings_.find(directory);
  if (thisPass != passListings_.end()) thisPass->second.byFolded.Remove(name);
  const auto path = watchOfPath_.find(directory);
  if (path == watchOfPath_.end()) return;
  const auto cached = byWatch_.find(path->second);
  if (cached != byWatch_.end()) cached->second.byFolded.Remove(name);
}

bool HostNames::ChangesUnseenOn(dev_t device, int descriptor) {
  return ChangesUnseenByInotify(FileSystemTypeOn(device, descriptor));
}

bool HostNames::ChangesUnseenOn(dev_t device, const std::string& path) {
  return ChangesUnseenByInotify(KnownTypeOf(device, [&path] { return FileSystemTypeAt(path); }));
}

unsigned long HostNames::FileSystemTypeOn(dev_t device, int descriptor) {
  return KnownTypeOf(device, [descriptor] { return FileSystemTypeAt(descriptor); });
}

template <typename Ask>
unsigned long HostNames::KnownTypeOf(dev_t device, Ask ask) {
  const auto known = typeByDevice_.find(device);
  if (known != typeByDevice_.end()) return known->second;
  return typeByDevice_[device] = ask();
}

int HostNames::WatchFolder(int descriptor, dev_t device, ino_t inode) {
  if (folderInotify_ < 0 || ChangesUnseenOn(device, descriptor)) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  const int watch =
      inotify_add_watch(folderInotify_, self.c_str(), IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  if (watch >= 0) folderWatches_[watch] = WatchedFolder{device, inode};
  return watch;
}

bool HostNames::StillWatched(int watch) {
  return watch >= 0 && folderWatches_.count(watch) != 0;
}

std::optional<std::string> HostNames::Lookup(const Cached& listing, const std::string& component) {
  return listing.byFolded.Find(component);
}

std::optional<std::string> HostNames::FromListing(const std::string& directory,
                                                  const std::string& component) {
  std::optional<Cached> uncached;
  Cached* listing = CachedFor(directory);
  if (listing == nullptr) {
    const auto thisPass = passListings_.find(directory);
    if (thisPass != passListings_.end()) return Lookup(thisPass->second, component);
    int watch = -1;
    bool unseen = false;
    uncached = ReadListing(directory, watch, unseen);
    if (!uncached) return std::nullopt;
    if (watch >= 0) {
      // Another path may already lead to this directory: one watch, one listing.
      listing = &byWatch_.try_emplace(watch, std::move(*uncached)).first->second;
      watchOfPath_[directory] = watch;
    } else if (unseen) {
      // Read again for every new name, a share's folder would cost a round
      // trip per entry per file: the time per file would grow with the folder.
      listing = &passListings_.insert_or_assign(directory, std::move(*uncached)).first->second;
    } else {
      listing = &*uncached;
    }
  }
  return Lookup(*listing, component);
}

bool HostNames::IsWatched(const std::string& directory) {
  ApplyPendingEvents();
  // A Resolve follows at once; the events just taken in serve it too.
  eventsApplied_ = watchOfPath_.count(directory) != 0;
  return eventsApplied_;
}

HostNames::Cached* HostNames::CachedFor(const std::string& directory) {
  const auto path = watchOfPath_.find(directory);
  if (path == watchOfPath_.end()) return nullptr;
  const int watch = path->second;
  const auto cached = byWatch_.find(watch);
  struct stat info {};
  // A directory can be replaced under its path (a parent renamed, a mount)
  // without an event on the watched one: the path must still lead to it.
  if (cached == byWatch_.end() || stat(directory.c_str(), &info) != 0 ||
      !SameDirectory(info, cached->second.device, cached->second.inode)) {
    Forget(watch);
    return nullptr;
  }
  return &cached->second;
}

std::optional<HostNames::Cached> HostNames::ReadListing(const std::string& directory, int& watch,
                                                        bool& unseen) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  Cached listing;
  struct stat info {};
  if (fstat(descriptor, &info) != 0) {
    close(descriptor);
    return std::nullopt;
  }
  listing.device = info.st_dev;
  listing.inode = info.st_ino;
  // The watch goes on the very directory opened (through its descriptor) and
  // before the entries are read, so no change can fall between the two.
  // A folder whose changes inotify cannot see is never cached.
  watch = -1;
  unseen = ChangesUnseenOn(info.st_dev, descriptor);
  if (inotify_ >= 0 && byWatch_.size() < kMaxCachedDirectories && !unseen) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    watch = inotify_add_watch(inotify_, self.c_str(), kWatchedEvents);
  }
  if (watch >= 0 && byWatch_.count(watch) != 0) {
    // Already cached through another path; the caller uses that listing,
    // which is just as current.
    close(descriptor);
    return listing;
  }
  DIR* entries = fdopendir(descriptor);
  if (entries == nullptr) {
    close(descriptor);
    if (watch >= 0) Forget(watch);
    watch = -1;
    return std::nullopt;
  }
  while (const struct dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") listing.byFolded.Add(name);
  }
  closedir(entries);
  return listing;
}

void HostNames::ApplyPendingEvents() {
  ApplyFolderEvents();
  ApplyListingEvents();
}

void HostNames::ApplyListingEvents() {
  if (inotify_ < 0 || byWatch_.empty()) return;
  Drain(inotify_,
        [this](int watch, uint32_t mask, std::string_view name) { ApplyEvent(watch, mask, name); });
}

bool HostNames::ApplyFolderEvents() {
  if (folderInotify_ < 0 || folderWatches_.empty()) return false;
  if (!folderReady_->MayBeReadable()) return false;
  bool any = false;
  const bool whole =
      Drain(folderInotify_, [this, &any](int watch, uint32_t mask, std::string_view) {
        any = true;
        if (mask & kWatchEnds) ForgetFolderWatch(watch);
      });
  folderReady_->Rearm();
  return any || !whole;
}

template <typename Apply>
bool HostNames::Drain(int descriptor, Apply apply) {
  if (eventBuffer_.empty()) eventBuffer_.resize(64 * 1024);
  while (true) {
    const ssize_t got = read(descriptor, eventBuffer_.data(), eventBuffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    // A read that left room took in everything queued so far; what comes
    // later is taken in next time, as it would be after one more read.
    const bool allTaken = static_cast<size_t>(got) < eventBuffer_.size() / 2;
    size_t offset = 0;
    while (offset + sizeof(struct inotify_event) <= static_cast<size_t>(got)) {
      struct inotify_event event {};
      std::memcpy(&event, eventBuffer_.data() + offset, sizeof event);
      const char* name = eventBuffer_.data() + offset + sizeof event;
      const size_t nameLength = event.len == 0 ? 0 : strnlen(name, event.len);
      offset += sizeof event + event.len;
      if (event.mask & IN_Q_OVERFLOW) {
        ForgetAll();
        return false;
      }
      apply(event.wd, event.mask, std::string_view(name, nameLength));
    }
    if (allTaken) return true;
  }
}

void HostNames::ApplyEvent(int watch, uint32_t mask, std::string_view name) {
  const auto cached = byWatch_.find(watch);
  if (cached == byWatch_.end()) return;
  if (mask & kWatchEnds) {
    Forget(watch);
  } else if (name.empty()) {
    return;
  } else if (mask & (IN_CREATE | IN_MOVED_TO)) {
    cached->second.byFolded.Add(name);
  } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
    cached->second.byFolded.Remove(name);
  }
}

void HostNames::Forget(int watch) {
  if (inotify_ >= 0) inotify_rm_watch(inotify_, watch);
  const auto cached = byWatch_.find(watch);
  if (cached != byWatch_.end()) {
    // A dropped listing ends the watch of the same folder held open too:
    // the folder is then looked at again at its path before its next use.
    const dev_t device = cached->second.device;
    const ino_t inode = cached->second.inode;
    byWatch_.erase(cached);
    std::erase_if(folderWatches_, [&](const auto& entry) {
      if (entry.second.device != device || entry.second.inode != inode) return false;
      if (folderInotify_ >= 0) inotify_rm_watch(folderInotify_, entry.first);
      return true;
    });
  }
  std::erase_if(watchOfPath_, [watch](const auto& entry) { return entry.second == watch; });
}

void HostNames::ForgetFolderWatch(int watch) {
  const auto found = folderWatches_.find(watch);
  if (found == folderWatches_.end()) return;
  const WatchedFolder folder = found->second;
  folderWatches_.erase(found);
  if (folderInotify_ >= 0) inotify_rm_watch(folderInotify_, watch);
  // The folder's listing, kept under the path it left, goes with it; its
  // own end may still wait in the other queue.
  std::vector<int> listings;
  for (const auto& [listingWatch, cached] : byWatch_) {
    if (cached.device == folder.device && cached.inode == folder.inode) {
      listings.push_back(listingWatch);
    }
  }
  for (const int listingWatch : listings) Forget(listingWatch);
}

void HostNames::ForgetAll() {
  // Fresh descriptors drop every watch and every event still queued.
  folderReady_.reset();
  for (int* descriptor : {&inotify_, &folderInotify_}) {
    if (*descriptor >= 0) close(*descriptor);
    *descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  folderReady_ = std::make_unique<ReadinessRing>(folderInotify_);
  byWatch_.clear();
  watchOfPath_.clear();
  folderWatches_.clear();
}

HostPath HostNames::Resolve(const std::string& root, const std::vector<std::string>& start,
                            const DosPath& path) {
  HostPath host{root, path.rooted ? std::vector<std::string>() : start};
  // The events are taken in once for the whole path.
  if (!eventsApplied_) ApplyPendingEvents();
  eventsApplied_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{eventsApplied_};
  // Once a component is new, nothing below it can exist yet.
  bool mayExist = true;
  for (size_t k = 0; k < path.components.size(); ++k) {
    const std::string& component = path.components[k];
    if (path.lastListed && k + 1 == path.components.size()) {
      host.components.push_back(component);
      break;
    }
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!host.components.empty()) host.components.pop_back();
      mayExist = true;
      continue;
    }
    std::optional<std::string> spelling;
    if (mayExist) spelling = Find(host.Full(), component);
    mayExist = spelling.has_value();
    host.components.push_back(spelling ? *spelling : component);
  }
  return host;
}

}  // namespace qv
