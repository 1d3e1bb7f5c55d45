/*
 * Serves DOS path operations from a FAT diskette by turning each path into a Place (parent
 * directory, name, and entry if found) and handing that to the mounted volume. Components applies
 * the letter's current directory, Resolve walks the result through the directories, and the public
 * methods judge the Place before they act. Mounted builds the volume on demand and both
 * medium-change methods drop it, so a reference to it must not be held across them. FindFirst
 * fills found_ and FindNext hands it out. A file from CreatePending gets its directory entry only
 * when Commit names it.
 */
#include "platform/fatfs/fat_file_services.h"

#include <algorithm>

#include "platform/fatfs/fat_file.h"
#include "platform/fatfs/fat_names.h"
#include "platform/fatfs/fat_time.h"
#include "platform/fs/directory_text.h"
#include "platform/fs/dos_error.h"
#include "platform/fs/dos_mask.h"
#include "platform/fs/listed_name.h"
#include "platform/fs/replace_rule.h"
#include "platform/text/letter_case.h"

namespace qv {
namespace {

// GetAttributes masks with these, so other bits of the stored attribute byte, such as the volume
// label, do not reach callers.
constexpr int kDosBits =
    attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory | attr::kArchive;

[[noreturn]] void Raise(int number) {
  throw DosError(number);
}

// The path after its drive, split at "\"; "." and ".." applied to `start`
// (".." at the root stays there).
std::vector<std::string> Components(const std::string& dosPath,
                                    const std::vector<std::string>& start) {
  // A listed name is one component; the name rules of the volume judge it.
  if (const auto listed = SplitListedName(dosPath)) {
    // Only the directory part is split by the rules below; the name is appended whole, so it is
    // not read as "." or "..".
    std::vector<std::string> components = Components(std::string(listed->directory), start);
    components.emplace_back(listed->name);
    return components;
  }
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  std::vector<std::string> components;
  // Without a leading backslash the path is relative: with `start` {"A", "B"}, "C:..\X" gives
  // {"A", "X"}, and "C:" alone gives `start` itself.
  if (rest.empty() || rest.front() != '\\') components = start;
  while (!rest.empty()) {
    const size_t slash = rest.find('\\');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.emplace_back(part);
  }
  return components;
}

// Index at which the pattern begins: 7 for "A:\DIR\*.TXT", 2 for "A:*.TXT", 0 for "*.TXT".
size_t MaskStart(const std::string& mask) {
  const size_t backslash = mask.rfind('\\');
  if (backslash != std::string::npos) return backslash + 1;
  return mask.size() >= 2 && mask[1] == ':' ? 2 : 0;
}

bool HasWildcards(std::string_view mask) {
  return mask.find_first_of("*?") != std::string_view::npos;
}

fat::Entry NewEntryFields() {
  const fat::DosStamp now = fat::NowStamp();
  fat::Entry fields;
  fields.writeTime = now.time;
  fields.writeDate = now.date;
  return fields;
}

}  // namespace

// Owns a file that has data but no name yet. finished_ lets it end once, by Commit or by Discard,
// and destruction without either discards it. It refers back to the services, which must outlive
// it.
class FatFileServices::Pending : public PendingFile {
 public:
  Pending(FatFileServices& services, std::string name, std::unique_ptr<fat::FatFile> file)
      : services_(services), name_(std::move(name)), file_(std::move(file)) {}
  ~Pending() override { Discard(); }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  FileHandle& Handle() override { return *file_; }
  void Commit(ReplaceRule rule) override {
    if (finished_) return;
    services_.CommitPending(*file_, name_, rule);
    // Set only after success: when CommitPending throws, the destructor still discards. The file's
    // Discard can therefore run twice, since CommitPending may have called it already.
    finished_ = true;
  }
  void Discard() override {
    if (finished_) return;
    finished_ = true;
    file_->Discard();
  }

 private:
  FatFileServices& services_;
  std::string name_;
  std::unique_ptr<fat::FatFile> file_;
  bool finished_ = false;
};

FatFileServices::FatFileServices(char letter, std::unique_ptr<DisketteSlot> slot)
    : letter_(letter), slot_(std::move(slot)) {}

FatFileServices::~FatFileServices() {
  // An exception leaving a destructor would end the program, so a failed release is dropped here;
  // PrepareMediumChange reports it.
  try {
    slot_->Release();
  } catch (const DosError&) {
  }
}

// Keeps the error number and puts the drive and medium before the detail, as in "A: <medium>: no
// boot sector". An error without detail is passed on unchanged.
[[noreturn]] void FatFileServices::RaiseNamed(const DosError& error) {
  if (error.detail().empty()) throw error;
  throw DosError(error.number(),
                 std::string(1, letter_) + ": " + slot_->MediumName() + ": " + error.detail());
}

fat::Volume& FatFileServices::Mounted() {
  if (volume_) return *volume_;
  try {
    // If the constructor throws, volume_ stays empty and the next call tries the diskette again.
    volume_ = std::make_unique<fat::Volume>(slot_->Medium());
  } catch (const DosError& error) {
    RaiseNamed(error);
  }
  return *volume_;
}

// Walks the components from the root. A missing last component is no error: "A:\DOCS\NEW.TXT" with
// only DOCS present gives DOCS as parent, the name "NEW.TXT" and no entry, which is what creating
// and renaming need. No components at all leave the name empty, which marks the root.
FatFileServices::Place FatFileServices::Resolve(const std::string& dosPath) {
  fat::Volume& volume = Mounted();
  Place place;
  const std::vector<std::string> wanted = Components(dosPath, CurrentOf(dosPath));
  fat::DirectoryId directory = fat::kRoot;
  for (size_t k = 0; k < wanted.size(); ++k) {
    std::optional<fat::Entry> entry = volume.Find(directory, wanted[k]);
    if (k + 1 == wanted.size()) {
      place.parent = directory;
      // An existing entry's own spelling wins over the caller's. It must be read before the entry
      // is moved away on the next line.
      place.name = entry ? entry->Name() : wanted[k];
      place.entry = std::move(entry);
      place.components.push_back(place.name);
      break;
    }
    if (!entry || !entry->IsDirectory()) Raise(err::kPathNotFound);
    place.components.push_back(entry->Name());
    directory = entry->firstCluster;
  }
  return place;
}

// The root passes although it has no entry, so callers must rule it out before they use
// place.entry.
FatFileServices::Place FatFileServices::ResolveExisting(const std::string& dosPath) {
  Place place = Resolve(dosPath);
  if (!place.IsRoot() && !place.entry) Raise(err::kFileNotFound);
  return place;
}

std::string FatFileServices::FindFirst(const std::string& mask, int attributes) {
  // Cleared before anything can throw, so that after a failed search FindNext returns nothing from
  // the previous one.
  found_.clear();
  nextFound_ = 0;
  const size_t start = MaskStart(mask);
  std::string pattern = mask.substr(start);
  if (pattern.empty()) pattern = "*.*";
  const Place place = Resolve(mask.substr(0, start));
  if (!place.IsDirectory()) Raise(err::kPathNotFound);
  // Hidden, system and directory entries appear only when asked for. One unrequested bit is enough
  // to leave an entry out: asking for hidden alone still skips a hidden directory. Read-only and
  // archive do not matter here.
  const int leftOut = ~attributes & (attr::kHidden | attr::kSystem | attr::kDirectory);
  const bool exact = !HasWildcards(pattern);
  for (const fat::Entry& entry : Mounted().List(place.Directory())) {
    if (entry.attributes & leftOut) continue;
    // The short name counts only for a pattern without wildcards; otherwise a file could be listed
    // because of a short name the caller does not see.
    const bool named = MaskMatches(pattern, entry.Name()) ||
                       (exact && SameNameIgnoringCase(entry.ShortText(), pattern));
    if (named) found_.push_back(entry.Name());
  }
  // Sorted without regard to case; names that differ only in case fall back to a plain comparison,
  // which keeps their order fixed.
  std::sort(found_.begin(), found_.end(), [](const std::string& a, const std::string& b) {
    const std::string foldedA = FoldNameCase(a);
    const std::string foldedB = FoldNameCase(b);
    return foldedA != foldedB ? foldedA < foldedB : a < b;
  });
  return FindNext();
}

void FatFileServices::StartPass() {
  if (volume_) volume_->ForgetDirectories();
}

std::string FatFileServices::FindNext() {
  return nextFound_ < found_.size() ? found_[nextFound_++] : std::string();
}

// Hidden and system entries count as absent, directories as present. An error, such as a missing
// directory on the way, also answers false.
bool FatFileServices::Exists(const std::string& name) {
  try {
    const Place place = Resolve(name);
    if (place.IsRoot()) return true;
    return place.entry && (place.entry->attributes & (attr::kHidden | attr::kSystem)) == 0;
  } catch (const DosError&) {
    return false;
  }
}

int64_t FatFileServices::FileSize(const std::string& name) {
  const Place place = ResolveExisting(name);
  if (place.IsDirectory()) Raise(err::kPathFileAccess);
  return place.entry->size;
}

std::unique_ptr<FileHandle> FatFileServices::OpenRead(const std::string& name) {
  const Place place = ResolveExisting(name);
  if (place.IsDirectory()) Raise(err::kPathFileAccess);
  return std::make_unique<fat::FatFile>(Mounted(), *place.entry);
}

std::unique_ptr<PendingFile> FatFileServices::CreatePending(const std::string& name) {
  const Place place = Resolve(name);
  if (place.IsRoot()) Raise(err::kPathFileAccess);
  if (!fat::IsStorableName(place.name)) Raise(err::kBadFileName);
  uint8_t bits = attr::kArchive;
  // front() needs a name that is not empty, which the root check above ensures.
  if (place.name.front() == '.') bits |= attr::kHidden;
  return std::make_unique<Pending>(
      *this, name, fat::FatFile::Unnamed(Mounted(), place.parent, place.name, bits));
}

void FatFileServices::CommitPending(fat::FatFile& file, const std::string& name, ReplaceRule rule) {
  // The rule and the name are checked afresh because the directory may have changed since
  // CreatePending. An error from these two steps leaves the data alone; one from the steps inside
  // the try discards it.
  CheckReplaceRule(*this, name, rule);
  const Place place = Resolve(name);
  try {
    if (place.entry && place.entry->IsDirectory()) Raise(err::kPathFileAccess);
    file.Name(place.entry);
  } catch (const DosError&) {
    file.Discard();
    throw;
  }
}

FileAttributes FatFileServices::GetAttributes(const std::string& name) {
  const Place place = ResolveExisting(name);
  if (place.IsRoot()) return FileAttributes{attr::kDirectory, 0755, true};
  const int bits = place.entry->attributes & kDosBits;
  // The directory bit is tested first, so a read-only directory still gets 0755.
  const PermissionMode mode = bits & attr::kDirectory ? 0755 : bits & attr::kReadOnly ? 0444 : 0644;
  return FileAttributes{bits, mode, true};
}

void FatFileServices::SetAttributes(const std::string& name, const FileAttributes& attributes) {
  Place place = ResolveExisting(name);
  if (place.IsRoot()) Raise(err::kPermissionDenied);
  fat::Entry& entry = *place.entry;
  int bits = entry.attributes;
  if (attributes.hasHostMode) {
    // Of a host mode only the owner's write bit counts: 0444 sets read-only, 0644 clears it, and
    // the other DOS bits stay.
    bits = attributes.hostMode & 0200 ? bits & ~attr::kReadOnly : bits | attr::kReadOnly;
  } else {
    // The directory bit is not settable; it is carried over from the entry, whose kind must not
    // change.
    const int settable = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;
    bits = (bits & ~settable) | (attributes.dosBits & settable);
  }
  entry.attributes = static_cast<uint8_t>(bits);
  Mounted().RewriteEntry(place.parent, entry);
}

void FatFileServices::DeleteFile(const std::string& name) {
  const Place place = ResolveExisting(name);
  if (place.IsDirectory()) Raise(err::kPathFileAccess);
  if (place.entry->attributes & attr::kReadOnly) Raise(err::kPermissionDenied);
  fat::Volume& volume = Mounted();
  // The entry goes before its clusters are freed, so that no entry is left pointing at free
  // clusters. place.entry is a copy and still holds the first cluster afterwards.
  volume.RemoveEntry(place.parent, *place.entry);
  volume.Free(volume.Chain(place.entry->firstCluster));
  volume.FlushFat();
}

void FatFileServices::RenameFile(const std::string& from, const std::string& to) {
  const Place source = ResolveExisting(from);
  const Place target = Resolve(to);
  if (source.IsRoot() || target.IsRoot()) Raise(err::kPathFileAccess);
  // Parent and first slot identify an entry. A target that is the source itself is allowed, which
  // makes a change of case only possible.
  const bool sameEntry = target.entry && target.parent == source.parent &&
                         target.entry->firstSlot == source.entry->firstSlot;
  if (target.entry && !sameEntry) Raise(err::kFileExists);
  // A directory keeps its ".." only inside the same parent.
  if (source.entry->IsDirectory() && target.parent != source.parent) {
    Raise(err::kPathFileAccess);
  }
  // Taken from the path and not from target.name: Resolve replaces that with the spelling on the
  // diskette, so renaming "readme" to "README" would otherwise keep the old name.
  const std::string newName = Components(to, CurrentOf(to)).back();
  if (!fat::IsStorableName(newName)) Raise(err::kBadFileName);
  Mounted().RenameEntry(source.parent, *source.entry, target.parent, newName);
}

void FatFileServices::RenameOver(const std::string& from, const std::string& to, ReplaceRule rule) {
  CheckReplaceRule(*this, to, rule);
  const Place source = ResolveExisting(from);
  const Place target = Resolve(to);
  const bool sameEntry = target.entry && source.entry && target.parent == source.parent &&
                         target.entry->firstSlot == source.entry->firstSlot;
  // With nothing to replace this is a plain rename, and RenameFile also raises the error when
  // either side is the root.
  if (!target.entry || sameEntry || source.IsRoot()) {
    RenameFile(from, to);
    return;
  }
  if (target.entry->IsDirectory() || source.entry->IsDirectory()) Raise(err::kPathFileAccess);
  Mounted().ReplaceEntry(target.parent, *target.entry, source.parent, *source.entry);
}

void FatFileServices::MakeDirectory(const std::string& path) {
  const Place place = Resolve(path);
  if (place.IsRoot() || place.entry) Raise(err::kFileExists);
  if (!fat::IsStorableName(place.name)) Raise(err::kBadFileName);
  fat::Entry fields = NewEntryFields();
  Mounted().MakeDirectory(place.parent, place.name, fields);
}

// The root, and a folder that is the current directory of a letter or
// holds it, stay.
void FatFileServices::RemoveDirectory(const std::string& path) {
  const Place place = ResolveExisting(path);
  if (place.IsRoot()) Raise(err::kPermissionDenied);
  if (!place.IsDirectory()) Raise(err::kPathNotFound);
  for (const auto& [letter, current] : current_) {
    // Refuses when the folder's components begin a current directory: {"A", "B"} is held by {"a",
    // "b", "C"} but not by {"A"}. The size test comes first because std::equal would read past a
    // shorter list.
    if (current.size() >= place.components.size() &&
        std::equal(place.components.begin(), place.components.end(), current.begin(),
                   [](const std::string& a, const std::string& b) {
                     return FoldNameCase(a) == FoldNameCase(b);
                   })) {
      Raise(err::kPermissionDenied);
    }
  }
  Mounted().RemoveDirectory(place.parent, *place.entry);
}

void FatFileServices::ChangeDirectory(const std::string& path) {
  const Place place = Resolve(path);
  if (!place.IsDirectory()) Raise(err::kPathNotFound);
  // Stored only after the check, so a failure keeps the old directory. The root is stored as an
  // empty list.
  CurrentOf(path) = place.components;
}

std::string FatFileServices::CurrentDirectory(const std::string& drive) {
  // Called for its errors: without it the answer would come from current_ even when the diskette
  // cannot be read.
  Mounted();
  const char letter = drive.empty() ? letter_ : DosUpper(drive[0]);
  return DirectoryText(letter, CurrentOf(std::string(1, letter) + ":"));
}

// Each letter that names the diskette has its own current directory.
std::vector<std::string>& FatFileServices::CurrentOf(const std::string& dosPath) {
  const char letter = dosPath.size() >= 2 && dosPath[1] == ':' ? DosUpper(dosPath[0]) : letter_;
  // The first use of a letter creates an empty list, which means the root.
  return current_[letter];
}

// Free clusters times their size, less what a new entry of the folder may
// need: a full root directory cannot grow, so a file there has no room at
// all; a folder that may have to grow for the entry takes a cluster. The copy then leaves the file
// for the next diskette instead of failing half way.
uint64_t FatFileServices::FreeBytes(const std::string& path) {
  try {
    fat::Volume& volume = Mounted();
    const uint64_t free = volume.FreeBytes();
    fat::DirectoryId directory = fat::kRoot;
    // A path that cannot be resolved is measured against the root.
    try {
      const Place place = Resolve(path);
      directory = place.IsDirectory() ? place.Directory() : place.parent;
    } catch (const DosError&) {
    }
    const size_t slots = volume.FreeSlots(directory);
    // With 21 free slots (20 for a 255-unit name, 1 for the entry) even the longest name fits, so
    // nothing is deducted.
    if (slots >= fat::dirent::kMostSlotsPerEntry) return free;
    // The root takes entries into its last slot: a name too long for the
    // slots left is refused by CreatePending.
    if (directory == fat::kRoot) return slots > 0 ? free : 0;
    const uint64_t cluster = volume.layout().ClusterBytes();
    // The comparison keeps the unsigned subtraction from wrapping. With 1024-byte clusters, 3072
    // free bytes give 2048.
    return free > cluster ? free - cluster : 0;
  } catch (const DosError&) {
    return 0;
  }
}

// The root cannot grow: a name that needs more slots than it has left has
// no room.
bool FatFileServices::HasRoomForName(const std::string& name) {
  try {
    const Place place = Resolve(name);
    // An existing entry already has its slots, and other directories can grow. Errors also answer
    // true, so only a known shortage refuses.
    if (place.entry || place.parent != fat::kRoot) return true;
    return Mounted().FreeSlots(fat::kRoot) >= fat::SlotsForName(place.name);
  } catch (const DosError&) {
    return true;
  }
}

bool FatFileServices::FitsAfterDeleting(const std::string& old, int64_t length) {
  try {
    const uint64_t cluster = Mounted().layout().ClusterBytes();
    // Rounds up to whole clusters: at 1024 bytes each, an old file of 1500 bytes frees 2048, and a
    // new one of 2049 needs 3072, so FreeBytes must supply another 1024.
    const auto clusters = [cluster](uint64_t bytes) { return (bytes + cluster - 1) / cluster; };
    const uint64_t freed = clusters(static_cast<uint64_t>(FileSize(old))) * cluster;
    return clusters(static_cast<uint64_t>(length)) * cluster <= FreeBytes(old) + freed;
  } catch (const DosError&) {
    return false;
  }
}

uint64_t FatFileServices::EmptyMediumBytes(const std::string& /*drive*/) {
  try {
    const fat::Layout& layout = Mounted().layout();
    return uint64_t{layout.clusterCount} * layout.ClusterBytes();
  } catch (const DosError&) {
    return 0;
  }
}

// Compares positions on the diskette, not text, so different spellings of one entry are equal. The
// root has no entry and equals only itself; a missing entry or an error answers false.
bool FatFileServices::SameEntry(const std::string& a, const std::string& b) {
  try {
    const Place two = Resolve(b);
    if (!two.IsRoot() && !two.entry) return false;
    const Place one = Resolve(a);
    if (one.IsRoot() || two.IsRoot()) return one.IsRoot() && two.IsRoot();
    return one.entry && one.parent == two.parent && one.entry->firstSlot == two.entry->firstSlot;
  } catch (const DosError&) {
    return false;
  }
}

HostEntry FatFileServices::HostEntryAt(const std::string& hostPath) {
  (void)hostPath;
  return HostEntry::Missing;
}

std::string FatFileServices::DosPathOfHost(const std::string& hostPath) {
  (void)hostPath;
  return {};
}

void FatFileServices::SyncFileSystem(const std::string& name) {
  (void)name;
  try {
    Mounted().Sync();
  } catch (const DosError& error) {
    RaiseNamed(error);
  }
}

void FatFileServices::PrepareMediumChange(const std::string& drive) {
  (void)drive;
  // The volume is dropped before the slot is released. If the release fails, the next Mounted call
  // reads the diskette again; the current directories are kept until ChangeMedium.
  volume_.reset();
  try {
    slot_->Release();
  } catch (const DosError& error) {
    RaiseNamed(error);
  }
}

std::string FatFileServices::ChangeMedium(const std::string& drive) {
  (void)drive;
  volume_.reset();
  // These paths belong to the old diskette; each letter starts again at the root.
  current_.clear();
  return slot_->Advance();
}

}  // namespace qv
