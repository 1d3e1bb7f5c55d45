/*
 * Sends each file operation to the services that own the drive letter its path starts with, and to
 * the host's services when the path has no letter or the letter has no services of its own. Paths
 * are passed on unaltered, letter included. A search is the one state kept between calls: starting
 * one fixes which services continue it. Operations on two paths compare the services chosen for
 * both and go ahead only when they are one object.
 */
#include "platform/fs/drive_router.h"

#include "platform/fs/dos_error.h"

namespace qv {
namespace {

// 0..25 for the letter a path starts with ("A:..." or a lone "a").
int LetterIndex(const std::string& path) {
  if (path.empty()) return -1;
  // A second character other than a colon rules a drive out: "AB.TXT" gives -1, "b:X" gives 1. A
  // single letter passes, so a file named just "A" counts as drive A.
  if (path.size() >= 2 && path[1] != ':') return -1;
  const char c = path[0];
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

}  // namespace

// `host` must not be null, since it is the fallback for every path. `searching_` starts there so
// that a FindNext before any FindFirst has services to go to; `host_` has to be initialized first
// for that.
DriveRouter::DriveRouter(std::unique_ptr<FileServices> host)
    : host_(std::move(host)), searching_(host_.get()) {}

void DriveRouter::Attach(char letter, std::unique_ptr<FileServices> services) {
  const int index = LetterIndex(std::string(1, letter));
  if (index >= 0) own_[static_cast<size_t>(index)] = std::move(services);
}

void DriveRouter::Share(char letter, char with) {
  const int index = LetterIndex(std::string(1, letter));
  const int other = LetterIndex(std::string(1, with));
  // Both letters then hold the same object, not a copy, so renames between them pass the
  // same-services test. When `with` has no services of its own, `letter` loses its own too and
  // falls back to the host.
  if (index >= 0 && other >= 0) own_[static_cast<size_t>(index)] = own_[static_cast<size_t>(other)];
}

FileServices& DriveRouter::For(const std::string& path) {
  const int index = LetterIndex(path);
  if (index >= 0 && own_[static_cast<size_t>(index)]) return *own_[static_cast<size_t>(index)];
  return *host_;
}

std::string DriveRouter::FindFirst(const std::string& mask, int attributes) {
  // Set before the call, so a search that raises an error still leaves later FindNext and
  // FoundSize calls with these services.
  searching_ = &For(mask);
  return searching_->FindFirst(mask, attributes);
}

std::string DriveRouter::FindFirstNamesOnly(const std::string& mask, int attributes) {
  searching_ = &For(mask);
  return searching_->FindFirstNamesOnly(mask, attributes);
}

std::string DriveRouter::FindNext() {
  return searching_->FindNext();
}

int64_t DriveRouter::FoundSize() {
  return searching_->FoundSize();
}

bool DriveRouter::Exists(const std::string& name) {
  return For(name).Exists(name);
}

int64_t DriveRouter::FileSize(const std::string& name) {
  return For(name).FileSize(name);
}

std::unique_ptr<FileHandle> DriveRouter::OpenRead(const std::string& name) {
  return For(name).OpenRead(name);
}

std::unique_ptr<PendingFile> DriveRouter::CreatePending(const std::string& name) {
  return For(name).CreatePending(name);
}

FileAttributes DriveRouter::GetAttributes(const std::string& name) {
  return For(name).GetAttributes(name);
}

void DriveRouter::SetAttributes(const std::string& name, const FileAttributes& attributes) {
  For(name).SetAttributes(name, attributes);
}

bool DriveRouter::IsSymbolicLink(const std::string& name) {
  return For(name).IsSymbolicLink(name);
}

void DriveRouter::DeleteFile(const std::string& name) {
  For(name).DeleteFile(name);
}

std::optional<FileState> DriveRouter::StateOf(const std::string& name) {
  return For(name).StateOf(name);
}

bool DriveRouter::DeleteIfUnchanged(const std::string& name, const FileState& seen) {
  return For(name).DeleteIfUnchanged(name, seen);
}

int DriveRouter::DeleteRefusal(const std::string& name) {
  return For(name).DeleteRefusal(name);
}

bool DriveRouter::FitsAfterDeleting(const std::string& old, int64_t length) {
  return For(old).FitsAfterDeleting(old, length);
}

void DriveRouter::RenameFile(const std::string& from, const std::string& to) {
  FileServices& source = For(from);
  // Compares objects, not letters: two letters that both fall back to the host get through here,
  // and the host's own RenameFile decides about them.
  if (&source != &For(to)) throw DosError(err::kRenameAcrossDisks);
  source.RenameFile(from, to);
}

void DriveRouter::RenameOver(const std::string& from, const std::string& to, ReplaceRule rule) {
  FileServices& source = For(from);
  if (&source != &For(to)) throw DosError(err::kRenameAcrossDisks);
  source.RenameOver(from, to, rule);
}

void DriveRouter::MakeDirectory(const std::string& path) {
  For(path).MakeDirectory(path);
}

void DriveRouter::RemoveDirectory(const std::string& path) {
  For(path).RemoveDirectory(path);
}

void DriveRouter::ChangeDirectory(const std::string& path) {
  For(path).ChangeDirectory(path);
}

std::string DriveRouter::CurrentDirectory(const std::string& drive) {
  return For(drive).CurrentDirectory(drive);
}

uint64_t DriveRouter::FreeBytes(const std::string& path) {
  return For(path).FreeBytes(path);
}

bool DriveRouter::HasRoomForName(const std::string& name) {
  return For(name).HasRoomForName(name);
}

uint64_t DriveRouter::EmptyMediumBytes(const std::string& drive) {
  return For(drive).EmptyMediumBytes(drive);
}

bool DriveRouter::SameEntry(const std::string& a, const std::string& b) {
  FileServices& one = For(a);
  // Paths under different services are answered false without asking either one, as neither could
  // judge the other's path.
  return &one == &For(b) && one.SameEntry(a, b);
}

bool DriveRouter::FolderLiesIn(const std::string& inner, const std::string& outer) {
  FileServices& one = For(inner);
  return &one == &For(outer) && one.FolderLiesIn(inner, outer);
}

bool DriveRouter::MayBeOneFile(const std::string& source, const std::string& target) {
  FileServices& one = For(source);
  return &one == &For(target) && one.MayBeOneFile(source, target);
}

std::optional<FileIdentity> DriveRouter::Identity(const std::string& name) {
  return For(name).Identity(name);
}

int64_t DriveRouter::TimeStep(const std::string& name) {
  return For(name).TimeStep(name);
}

std::optional<std::string> DriveRouter::ExistingSpelling(const std::string& name) {
  return For(name).ExistingSpelling(name);
}

HostEntry DriveRouter::HostEntryAt(const std::string& hostPath) {
  // A host path is not routed by letter, so this goes straight to the host.
  return host_->HostEntryAt(hostPath);
}

std::string DriveRouter::DosPathOfHost(const std::string& hostPath) {
  return host_->DosPathOfHost(hostPath);
}

void DriveRouter::StartPass() {
  host_->StartPass();
  for (const auto& services : own_) {
    // Services shared by two letters are reached once for each letter, so their StartPass runs
    // twice in one pass and has to tolerate that.
    if (services) services->StartPass();
  }
}

bool DriveRouter::CanSyncFileSystem(const std::string& name) {
  return For(name).CanSyncFileSystem(name);
}

bool DriveRouter::ListedAsNoLink(const std::string& name) {
  return For(name).ListedAsNoLink(name);
}

void DriveRouter::SyncFileSystem(const std::string& name) {
  For(name).SyncFileSystem(name);
}

void DriveRouter::PrepareMediumChange(const std::string& drive) {
  For(drive).PrepareMediumChange(drive);
}

std::string DriveRouter::ChangeMedium(const std::string& drive) {
  return For(drive).ChangeMedium(drive);
}

}  // namespace qv
