/*
 * Adds one to a counter named for the call, then hands the call to the file services given at
 * construction. The services object, the handles it opens and the pending files it creates write
 * to one shared map, under plain names, "Handle." names and "Pending." names. Handles and pending
 * files hold references to that map and to the services object, so the object must outlive them.
 * Since counting comes before forwarding, a call that throws has still been counted. Work the
 * inner services do among themselves does not pass through here and adds nothing.
 */
#include "support/counting_files.h"

namespace qvtest {
namespace {

// Owns the wrapped handle but only borrows the map and the services object. Closing or destroying
// it acts on the wrapped handle, while the counts stay behind for the test to read.
class CountingHandle : public qv::FileHandle {
 public:
  CountingHandle(std::unique_ptr<qv::FileHandle> inner, std::map<std::string, int>& calls,
                 const CountingFileServices& owner)
      : inner_(std::move(inner)), calls_(calls), owner_(owner) {}

  size_t Read(std::span<uint8_t> data) override { return Count("Read")->Read(data); }
  void Write(std::span<const uint8_t> data) override { Count("Write")->Write(data); }
  // Enters one "Handle.CopyFrom" per request, however many inner calls it takes to serve it.
  size_t CopyFrom(qv::FileHandle& source, size_t count) override {
    // The inner handle is given the source's own inner handle rather than the counting wrapper, so
    // it sees the kind of handle it would see without counting. A source of another kind is passed
    // as it is.
    auto* counted = dynamic_cast<CountingHandle*>(&source);
    qv::FileHandle& from = counted ? *counted->inner_ : source;
    size_t moved = Count("CopyFrom")->CopyFrom(from, count);
    // A kernel copy may stop short (under load, say); a drive that is timed
    // step by step moves what it is asked.
    while (owner_.copyWhole && moved > 0 && moved < count) {
      // Goes straight to inner_, not through Count, so topping up leaves the number of calls
      // unchanged. Asked for 65536 with 40000 moved at first, the loop asks for the remaining
      // 25536.
      const size_t more = inner_->CopyFrom(from, count - moved);
      // Zero means the source has no more to give; without this stop a source shorter than the
      // request would keep the loop going for ever.
      if (more == 0) break;
      moved += more;
    }
    // The hook gets the total after any topping up. It also runs when nothing was moved, but not
    // when the copy throws.
    if (owner_.afterCopy) owner_.afterCopy(count, moved);
    return moved;
  }
  void Seek(int64_t offset) override { Count("Seek")->Seek(offset); }
  int64_t Length() override { return Count("Length")->Length(); }
  bool AtEnd() override { return Count("AtEnd")->AtEnd(); }
  qv::FileTime GetTime() override { return Count("GetTime")->GetTime(); }
  void SetTime(const qv::FileTime& time) override { Count("SetTime")->SetTime(time); }
  qv::PermissionMode PermissionBits() override { return Count("PermissionBits")->PermissionBits(); }
  void SetPermissionBits(qv::PermissionMode bits) override {
    Count("SetPermissionBits")->SetPermissionBits(bits);
  }
  void Sync() override { Count("Sync")->Sync(); }
  void Close() override { Count("Close")->Close(); }
  std::optional<qv::FileState> State() override { return Count("State")->State(); }
  // Left out of the counts, so asking for the descriptor does not show in Total().
  int Native() const override { return inner_->Native(); }

 private:
  // Returns the inner handle so that counting and forwarding fit in one expression. The map makes
  // a missing entry at 0, so the first call of a name leaves it at 1.
  qv::FileHandle* Count(const char* name) {
    ++calls_[std::string("Handle.") + name];
    return inner_.get();
  }
  std::unique_ptr<qv::FileHandle> inner_;
  std::map<std::string, int>& calls_;
  // Read at each copy, not at opening: a test may set copyWhole or afterCopy while a file is
  // already open and the next copy follows it.
  const CountingFileServices& owner_;
};

// A pending file whose handle and commit are counted too.
class CountingPending : public qv::PendingFile {
 public:
  CountingPending(std::unique_ptr<qv::PendingFile> inner, std::map<std::string, int>& calls,
                  const CountingFileServices& owner)
      : inner_(std::move(inner)), handle_(Borrowed(*inner_), calls, owner), calls_(calls) {}

  // Gives the same counting handle each time. What is written through it is counted under the same
  // "Handle." names as files opened for reading, so those counts cover both sides of a copy.
  qv::FileHandle& Handle() override { return handle_; }
  // A commit is one count, whatever the inner pending file does to put the file in place, and a
  // refused commit is counted as well.
  void Commit(qv::ReplaceRule rule) override {
    ++calls_["Pending.Commit"];
    inner_->Commit(rule);
  }
  void Discard() override {
    ++calls_["Pending.Discard"];
    inner_->Discard();
  }

 private:
  // The counting handle forwards to the pending file's own handle, which
  // the pending file keeps.
  class Forward : public qv::FileHandle {
   public:
    // Needed because CountingHandle takes ownership of what it wraps: it may destroy this
    // forwarder, and the pending file's handle is left alone.
    explicit Forward(qv::FileHandle& inner) : inner_(inner) {}
    size_t Read(std::span<uint8_t> data) override { return inner_.Read(data); }
    void Write(std::span<const uint8_t> data) override { inner_.Write(data); }
    // CountingHandle::CopyFrom has already unwrapped a counting source, so the pending file's
    // handle is not given the wrapper.
    size_t CopyFrom(qv::FileHandle& source, size_t count) override {
      return inner_.CopyFrom(source, count);
    }
    void Seek(int64_t offset) override { inner_.Seek(offset); }
    int64_t Length() override { return inner_.Length(); }
    bool AtEnd() override { return inner_.AtEnd(); }
    qv::FileTime GetTime() override { return inner_.GetTime(); }
    void SetTime(const qv::FileTime& time) override { inner_.SetTime(time); }
    qv::PermissionMode PermissionBits() override { return inner_.PermissionBits(); }
    void SetPermissionBits(qv::PermissionMode bits) override { inner_.SetPermissionBits(bits); }
    void Sync() override { inner_.Sync(); }
    void Close() override { inner_.Close(); }
    std::optional<qv::FileIdentity> Identity() override { return inner_.Identity(); }
    std::optional<qv::FileState> State() override { return inner_.State(); }
    int Native() const override { return inner_.Native(); }

   private:
    qv::FileHandle& inner_;
  };
  // Handle() is asked for once, at construction, and the reference is kept, so it has to stay
  // valid for as long as the pending file lives.
  static std::unique_ptr<qv::FileHandle> Borrowed(qv::PendingFile& pending) {
    return std::make_unique<Forward>(pending.Handle());
  }

  // Must stay declared before handle_. Members are built in this order and handle_ is built from
  // *inner_; they are destroyed in reverse, so handle_ goes while the pending file still exists.
  std::unique_ptr<qv::PendingFile> inner_;
  CountingHandle handle_;
  std::map<std::string, int>& calls_;
};

}  // namespace

// Sums the services, handle and pending-file counts alike: 2 for "Exists" and 3 for "Handle.Read"
// give 5.
int CountingFileServices::Total() const {
  int total = 0;
  for (const auto& [name, count] : calls) total += count;
  return total;
}

std::unique_ptr<qv::FileHandle> CountingFileServices::Counted(
    std::unique_ptr<qv::FileHandle> handle) {
  return std::make_unique<CountingHandle>(std::move(handle), calls, *this);
}

std::string CountingFileServices::FindFirst(const std::string& mask, int attributes) {
  ++calls["FindFirst"];
  return inner_.FindFirst(mask, attributes);
}
std::string CountingFileServices::FindFirstNamesOnly(const std::string& mask, int attributes) {
  ++calls["FindFirstNamesOnly"];
  return inner_.FindFirstNamesOnly(mask, attributes);
}
// The place in the listing is kept by the inner services, not here, so this goes on with the
// search last begun there.
std::string CountingFileServices::FindNext() {
  ++calls["FindNext"];
  return inner_.FindNext();
}
int64_t CountingFileServices::FoundSize() {
  ++calls["FoundSize"];
  return inner_.FoundSize();
}
bool CountingFileServices::Exists(const std::string& name) {
  ++calls["Exists"];
  return inner_.Exists(name);
}
int64_t CountingFileServices::FileSize(const std::string& name) {
  ++calls["FileSize"];
  return inner_.FileSize(name);
}
// A failed open is counted but yields no counting handle, as the exception passes through before
// the wrapping.
std::unique_ptr<qv::FileHandle> CountingFileServices::OpenRead(const std::string& name) {
  ++calls["OpenRead"];
  return Counted(inner_.OpenRead(name));
}
qv::FileAttributes CountingFileServices::GetAttributes(const std::string& name) {
  ++calls["GetAttributes"];
  return inner_.GetAttributes(name);
}
void CountingFileServices::SetAttributes(const std::string& name,
                                         const qv::FileAttributes& attributes) {
  ++calls["SetAttributes"];
  inner_.SetAttributes(name, attributes);
}
bool CountingFileServices::IsSymbolicLink(const std::string& name) {
  ++calls["IsSymbolicLink"];
  return inner_.IsSymbolicLink(name);
}
void CountingFileServices::DeleteFile(const std::string& name) {
  ++calls["DeleteFile"];
  inner_.DeleteFile(name);
}
std::optional<qv::FileState> CountingFileServices::StateOf(const std::string& name) {
  ++calls["StateOf"];
  return inner_.StateOf(name);
}
// Calls the base version makes on this object are counted too, so one call here can raise several
// counters and add more than one to Total().
bool CountingFileServices::DeleteIfUnchanged(const std::string& name, const qv::FileState& seen) {
  ++calls["DeleteIfUnchanged"];
  // Through this object's own look and delete, so that a test that watches
  // deletes sees this one.
  return qv::FileServices::DeleteIfUnchanged(name, seen);
}
bool CountingFileServices::FitsAfterDeleting(const std::string& old, int64_t length) {
  ++calls["FitsAfterDeleting"];
  return inner_.FitsAfterDeleting(old, length);
}
int CountingFileServices::DeleteRefusal(const std::string& name) {
  ++calls["DeleteRefusal"];
  return inner_.DeleteRefusal(name);
}
void CountingFileServices::RenameFile(const std::string& from, const std::string& to) {
  ++calls["RenameFile"];
  inner_.RenameFile(from, to);
}
void CountingFileServices::RenameOver(const std::string& from, const std::string& to,
                                      qv::ReplaceRule rule) {
  ++calls["RenameOver"];
  inner_.RenameOver(from, to, rule);
}
// The inner pending file is made first; if that throws, only the attempt has been counted.
std::unique_ptr<qv::PendingFile> CountingFileServices::CreatePending(const std::string& name) {
  ++calls["CreatePending"];
  return std::make_unique<CountingPending>(inner_.CreatePending(name), calls, *this);
}
void CountingFileServices::RemoveDirectory(const std::string& path) {
  ++calls["RemoveDirectory"];
  inner_.RemoveDirectory(path);
}

void CountingFileServices::MakeDirectory(const std::string& path) {
  ++calls["MakeDirectory"];
  inner_.MakeDirectory(path);
}
void CountingFileServices::ChangeDirectory(const std::string& path) {
  ++calls["ChangeDirectory"];
  inner_.ChangeDirectory(path);
}
std::string CountingFileServices::CurrentDirectory(const std::string& drive) {
  ++calls["CurrentDirectory"];
  return inner_.CurrentDirectory(drive);
}
bool CountingFileServices::HasRoomForName(const std::string& name) {
  ++calls["HasRoomForName"];
  return inner_.HasRoomForName(name);
}

uint64_t CountingFileServices::EmptyMediumBytes(const std::string& drive) {
  ++calls["EmptyMediumBytes"];
  return inner_.EmptyMediumBytes(drive);
}

// Nothing is remembered between calls, so the count is how often a run really asked the drive.
uint64_t CountingFileServices::FreeBytes(const std::string& path) {
  ++calls["FreeBytes"];
  return inner_.FreeBytes(path);
}
bool CountingFileServices::SameEntry(const std::string& a, const std::string& b) {
  ++calls["SameEntry"];
  return inner_.SameEntry(a, b);
}

bool CountingFileServices::MayBeOneFile(const std::string& source, const std::string& target) {
  ++calls["MayBeOneFile"];
  return inner_.MayBeOneFile(source, target);
}

int64_t CountingFileServices::TimeStep(const std::string& name) {
  ++calls["TimeStep"];
  return inner_.TimeStep(name);
}

std::optional<qv::FileIdentity> CountingFileServices::Identity(const std::string& name) {
  ++calls["Identity"];
  return inner_.Identity(name);
}

std::optional<std::string> CountingFileServices::ExistingSpelling(const std::string& name) {
  ++calls["ExistingSpelling"];
  return inner_.ExistingSpelling(name);
}

qv::HostEntry CountingFileServices::HostEntryAt(const std::string& hostPath) {
  ++calls["HostEntryAt"];
  return inner_.HostEntryAt(hostPath);
}
std::string CountingFileServices::DosPathOfHost(const std::string& hostPath) {
  ++calls["DosPathOfHost"];
  return inner_.DosPathOfHost(hostPath);
}
bool CountingFileServices::CanSyncFileSystem(const std::string& name) {
  ++calls["CanSyncFileSystem"];
  return inner_.CanSyncFileSystem(name);
}
bool CountingFileServices::ListedAsNoLink(const std::string& name) {
  ++calls["ListedAsNoLink"];
  return inner_.ListedAsNoLink(name);
}
void CountingFileServices::SyncFileSystem(const std::string& name) {
  ++calls["SyncFileSystem"];
  inner_.SyncFileSystem(name);
}
void CountingFileServices::PrepareMediumChange(const std::string& drive) {
  ++calls["PrepareMediumChange"];
  inner_.PrepareMediumChange(drive);
}
std::string CountingFileServices::ChangeMedium(const std::string& drive) {
  ++calls["ChangeMedium"];
  return inner_.ChangeMedium(drive);
}

}  // namespace qvtest
