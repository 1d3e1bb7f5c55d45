#pragma once
// DOS paths turned into host paths one component at a time, with the letter
// case of names that already exist, and the directory listings that case-blind
// lookups need, kept up to date by inotify.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text/folded_name_set.h"

namespace qv {

class ReadinessRing;

// A DOS path taken apart.
struct DosPath {
  char drive = 0;       // upper-case letter; 0 when the path names none
  bool rooted = false;  // "\" right after the drive: not relative to its current directory
  std::vector<std::string> components;  // as written, "." and ".." included
  // The last component is a listed name: that spelling only, never another.
  bool lastListed = false;
};

// Raises 68 when something other than a letter stands before ":", and 64 for
// a component holding "/" or a NUL byte (no host name can).
DosPath ParseDosPath(std::string_view text);

// A place below a drive's host directory.
struct HostPath {
  std::string root;                     // the drive's host directory
  std::vector<std::string> components;  // host spellings below it

  std::string Full() const;
  // The host directory holding the entry; the root for the root itself.
  std::string Parent() const;
  // The entry's own name; empty for the root.
  std::string Name() const { return components.empty() ? std::string() : components.back(); }
};

std::string JoinHostPath(const std::string& root, const std::vector<std::string>& components,
                         size_t count);

// Finds which spelling of a name a host directory holds. A listing is cached
// per directory while an inotify watch reports every change to it (ours and
// other programs'), and answers both the exact and the case-blind question.
// Where no watch can be had, nothing is cached: the exact spelling is asked
// of the file system and the listing is read again each time.
class HostNames {
 public:
  HostNames();
  ~HostNames();
  HostNames(const HostNames&) = delete;
  HostNames& operator=(const HostNames&) = delete;

  // The entry of `directory` spelled `component`, else one differing only in
  // letter case (the smallest byte string when several do); nothing when
  // there is none.
  std::optional<std::string> Find(const std::string& directory, const std::string& component);

  // `path` applied to `start` (the drive's current directory, in host
  // spellings) below `root`: "." is dropped, ".." goes up but never above the
  // root, every other component is looked up with Find or, when it does not
  // exist, taken as spelled.
  HostPath Resolve(const std::string& root, const std::vector<std::string>& start,
                   const DosPath& path);

  // True while `directory` has a watched listing, after the events so far:
  // the directory is then known to exist. A Resolve must follow a true answer.
  bool IsWatched(const std::string& directory);

  // For a folder the caller holds open and checks itself (it need not be
  // looked at again here): the entry spelled `component`, exactly when held,
  // else one differing only in letter case; nothing when there is none.
  // Answered from the folder's listing while a watch keeps it current, else
  // asked of the file system through `descriptor` (a folder on a file system
  // whose changes inotify cannot see is never listed ahead; `unseen` says
  // it is one). TakeInEventsFor must come first.
  std::optional<std::string> FindInHeld(const std::string& directory, int descriptor,
                                        const std::string& component, bool unseen = false);
  // Whether the folder's watched listing holds exactly this spelling; nothing
  // when the folder has no such listing (the caller asks the file system).
  std::optional<bool> HeldHasExactly(const std::string& directory,
                                     const std::string& component) const;
  // Whether the folder open as `descriptor` holds exactly this spelling,
  // asked of the file system. On a folder whose changes inotify cannot see
  // (`unseen`: a network share, where each such question is a round trip)
  // a name found absent is believed for a few milliseconds, as FindInHeld
  // does.
  bool HeldHasExactlyAt(const std::string& directory, int descriptor, const std::string& component,
                        bool unseen);
  // Changes this program made itself, entered at once: their events may not
  // have been taken in before the next question.
  void Added(const std::string& directory, const std::string& name);
  void Removed(const std::string& directory, const std::string& name);
  // Takes in the pending events before questions about `name` (a last
  // component). The held folders' own moves and removals: at once for a
  // name not among the last two asked. The listings' name changes: when the
  // last time is not fresh (a millisecond), and at once after any of the
  // former. The questions one file's turn asks cost one read of a queue that
  // holds nothing but such a move, and a wait for a key is always followed by
  // a full read. This program's own changes reach the listings at once
  // (Added, Removed); another program's are seen within the millisecond.
  void TakeInEventsFor(std::string_view name, std::chrono::steady_clock::time_point now =
                                                  std::chrono::steady_clock::now());
  // A change made the long way, or a new medium: the next question takes in
  // the events.
  void Refresh();
  // A copy pass begins. A folder whose changes inotify cannot see (a
  // network share) is read at most once per pass for the case-blind
  // question, as the pass meets it; its exact names are always asked anew.
  void StartPass() {
    passListings_.clear();
    recentlyAbsent_.clear();
  }
  // A watch that reports the move or removal of the folder open as
  // `descriptor` (`inode` on `device`); -1 when none can be had.
  int WatchFolder(int descriptor, dev_t device, ino_t inode);
  // Whether the file system on `device`, open as `descriptor` or found at
  // `path`, changes unseen by inotify (file_system_kind.h). Asked once per
  // device: on a share each statfs is a round trip to the server.
  bool ChangesUnseenOn(dev_t device, int descriptor);
  bool ChangesUnseenOn(dev_t device, const std::string& path);
  // The statfs f_type behind that answer, asked with it.
  unsigned long FileSystemTypeOn(dev_t device, int descriptor);
  // False once the watch has ended: the folder moved or went away, or its
  // listing was dropped.
  bool StillWatched(int watch);

  // The program ends with these names: the watches are not waited for when
  // the inotify descriptor closes (lasting_close.h).
  void EndWithoutWaitingForWatches() { endWithoutWaiting_ = true; }

  // How many directories have a cached listing now (for tests).
  size_t CachedDirectories() const { return byWatch_.size(); }

 private:
  struct Cached {
    dev_t device = 0;
    ino_t inode = 0;
    FoldedNameSet byFolded;
  };

  std::optional<std::string> FromListing(const std::string& directory,
                                         const std::string& component);
  // The exact spelling asked of the file system; on a share, a recent
  // "absent" answers without asking (see recentlyAbsent_).
  bool ExactlyThere(const std::string& directory, int descriptor, const std::string& component,
                    bool share);
  static std::optional<std::string> Lookup(const Cached& listing, const std::string& component);
  Cached* CachedFor(const std::string& directory);
  // Reads the directory; caches it when a watch can be set on it. `unseen`
  // tells that its file system changes behind inotify's back.
  std::optional<Cached> ReadListing(const std::string& directory, int& watch, bool& unseen);
  void ApplyPendingEvents();
  void ApplyListingEvents();
  // Whether any event of the held folders' own came.
  bool ApplyFolderEvents();
  // Reads `descriptor`'s queue dry and hands each event to `apply`; false
  // after an overflow, when every watch has been dropped.
  template <typename Apply>
  bool Drain(int descriptor, Apply apply);
  void ApplyEvent(int watch, uint32_t mask, std::string_view name);
  void Forget(int watch);
  void ForgetFolderWatch(int watch);
  void ForgetAll();
  // The file system type on `device`, asked (`ask`) only the first time.
  template <typename Ask>
  unsigned long KnownTypeOf(dev_t device, Ask ask);

  // Two queues: the listings' (every name change in a cached folder, many
  // of them this program's own) and the held folders' (their own moves and
  // removals, rare). The second is looked at before every new name, the
  // first read when it is due. Watch numbers of the two are counted apart
  // and never mixed.
  int inotify_ = -1;
  int folderInotify_ = -1;
  // Spares the read of the folders' queue while it is known to be empty.
  std::unique_ptr<ReadinessRing> folderReady_;
  std::unordered_map<int, Cached> byWatch_;
  std::unordered_map<std::string, int> watchOfPath_;
  // This pass's listings of folders no watch can keep current, by path.
  std::unordered_map<std::string, Cached> passListings_;
  std::unordered_map<dev_t, unsigned long> typeByDevice_;
  // Names a share's folder was just found not to hold, with when.
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> recentlyAbsent_;
  static constexpr std::chrono::milliseconds kAbsentFresh{20};
  static constexpr size_t kMaxRecentlyAbsent = 1024;
  std::vector<char> eventBuffer_;
  // The held folders' watches, with the folder each is on.
  struct WatchedFolder {
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::unordered_map<int, WatchedFolder> folderWatches_;
  static constexpr std::chrono::microseconds kEventsFresh{1000};
  std::string lastNames_[2];
  std::chrono::steady_clock::time_point lastTakenIn_;
  std::chrono::steady_clock::time_point listingsTakenIn_;
  bool eventsApplied_ = false;  // within one Resolve
  bool endWithoutWaiting_ = false;
};

}  // namespace qv
