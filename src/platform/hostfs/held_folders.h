#pragma once
// The folders a run works in, each resolved once and held open, so that a
// call on one of their entries is one call on a bare name relative to the
// folder's descriptor instead of a walk down the whole path.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/hostfs/host_paths.h"

namespace qv {

// A folder's descriptor, closed when the last holder lets it go: a file
// still being written in a folder that is dropped keeps it open, so its
// descriptor number cannot meanwhile come to stand for another file.
class FolderDescriptor {
 public:
  FolderDescriptor(int descriptor, std::string hostPath);
  ~FolderDescriptor();
  FolderDescriptor(const FolderDescriptor&) = delete;
  FolderDescriptor& operator=(const FolderDescriptor&) = delete;

  int Get() const { return descriptor_; }
  const std::string& HostPath() const { return hostPath_; }

 private:
  int descriptor_;
  std::string hostPath_;
};

// The folder at `hostPath`, opened for calls on its entries (O_PATH: a
// folder the user may search but not list works too). Raises 76 when there
// is no folder there, else the host's error.
std::shared_ptr<const FolderDescriptor> OpenFolder(const std::string& hostPath);

struct HeldFolder {
  int descriptor = -1;  // the one `open` holds
  std::shared_ptr<const FolderDescriptor> open;
  std::string hostPath;  // where it was found, in host spellings
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;  // reports its move or removal; -1 when it has none
  // On a file system that changes behind our back (a network share): what
  // its client shows of an entry must be confirmed by the server.
  bool changesUnseen = false;
  std::chrono::steady_clock::time_point checkedAt;
  uint64_t generation = 0;  // of the last look
};

class HeldFolders {
 public:
  // How long a held folder is trusted to still be at its path without a
  // look. Its watch tells of a move or removal at once; what no watch sees (a
  // parent renamed, a mount on top) is found at the next look.
  static constexpr std::chrono::milliseconds kDefaultRecheck{50};

  HeldFolders(HostNames& names, std::chrono::nanoseconds recheck);
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

  // Gives the host path of a DOS directory text; nothing when it does not
  // resolve (the caller then goes the long way and reports the error).
  using Resolver = std::function<std::optional<std::string>(std::string_view)>;

  // The folder `dosDirectory` names, held since an earlier call while it is
  // still at its path, else resolved and opened now; null when it is not
  // an existing directory.
  // `now` is the caller's reading of the clock, taken just before.
  HeldFolder* Get(std::string_view dosDirectory, const Resolver& resolve,
                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  // Looks at the folder's path now: true while it still leads to the held
  // folder. A folder that is gone is dropped (`folder` is then invalid).
  bool StillThere(HeldFolder& folder);
  // Drops every held folder: a current directory changed, so relative texts
  // may name other folders now.
  void ForgetAll();

 private:
  bool StillInPlace(HeldFolder& folder, std::chrono::steady_clock::time_point now);
  bool AtItsPath(HeldFolder& folder);
  std::optional<HeldFolder> Open(const std::string& hostPath);
  void Close(HeldFolder& folder);

  HostNames& names_;
  std::chrono::nanoseconds recheck_;
  // Looked up by the caller's view of the text: no copy of it per call.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, HeldFolder, TextHash, std::equal_to<>> byText_;
  // After a pause (a wait for a key, a diskette, a big file) each held folder
  // is looked at again on its next use: anything may have changed meanwhile.
  // A pause is a fiftieth of the recheck time (1 ms by default). On a share
  // every call is a round trip of a fraction of that, and a look at the path
  // is one more: there a pause is a fifth of the recheck time (10 ms).
  std::chrono::nanoseconds pause_;
  std::chrono::nanoseconds sharePause_;
  uint64_t generation_ = 0;
  uint64_t shareGeneration_ = 0;
  uint64_t GenerationFor(const HeldFolder& folder) const {
    return folder.changesUnseen ? shareGeneration_ : generation_;
  }
  std::chrono::steady_clock::time_point lastUse_;
};

}  // namespace qv
