#pragma once
// The folders a run works in, each resolved once and held open, so that a
// call on one of their entries is one call on a bare name relative to the
// folder's descriptor instead of a walk down the whole path.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/hostfs/folder_listings.h"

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
  std::shared_ptr<const FolderDescriptor> open;
  int descriptor = -1;   // the one `open` holds
  std::string hostPath;  // where it was found, in host spellings
  FolderKey key;
  unsigned long fileSystemType = 0;  // statfs f_type
  // On a file system that changes behind our back (a network share): what
  // its client shows of an entry must be confirmed by the server.
  bool changesUnseen = false;

  // Whether the folder's path still leads to it (one look at the path).
  bool AtItsPath() const;
};

class HeldFolders {
 public:
  // Gives the host path of a DOS directory text; raises when it does not
  // resolve.
  using Resolver = std::function<std::string(std::string_view)>;
  // The file system type on a device, asked once per device.
  using TypeOf = std::function<unsigned long(dev_t device, int descriptor)>;

  explicit HeldFolders(TypeOf typeOf) : typeOf_(std::move(typeOf)) {}

  // The folder `dosDirectory` names: held since an earlier call, or
  // resolved and opened now (`fresh` then says so). Raises 76 when it is
  // not an existing directory. A caller may keep it after the services let
  // go of it.
  using Held = std::shared_ptr<const HeldFolder>;
  Held Get(std::string_view dosDirectory, const Resolver& resolve, bool& fresh);
  // For a step that writes into the folder: the folder now at the path,
  // found again when the one held was moved, removed or replaced.
  Held GetForWriting(std::string_view dosDirectory, const Resolver& resolve);
  // The folder at a host path, held by none (a drive's root itself, a name
  // ending in "..").
  Held OpenUnheld(const std::string& hostPath) const;
  // Lets go of the folder held for `dosDirectory`.
  void Drop(std::string_view dosDirectory);
  // Lets go of every held folder: a current directory changed, a pass
  // begins, or the user is about to change a medium.
  void ForgetAll() { byText_.clear(); }

 private:
  // Looked up by the caller's view of the text: no copy of it per call.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, Held, TextHash, std::equal_to<>> byText_;
  TypeOf typeOf_;
};

}  // namespace qv
