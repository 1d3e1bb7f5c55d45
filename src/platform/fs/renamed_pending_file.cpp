/*
 * Builds CreatePending and RenameOver out of the basic calls of any file services. The constructor
 * creates a file under a free temporary name in the target's folder, and Commit closes it and
 * renames it through RenameReplacingByDelete, which checks the rule before it deletes anything.
 * closed_ and finished_ record how far this has come, so a refused Commit can be tried again and
 * the destructor's Discard does nothing after a success.
 */
#include "platform/fs/renamed_pending_file.h"

#include "platform/fs/dos_error.h"

namespace qv {
namespace {

// The folder part of a DOS name, "\" included; the drive alone, or nothing.
std::string FolderOf(const std::string& name) {
  const size_t backslash = name.rfind('\\');
  if (backslash != std::string::npos) return name.substr(0, backslash + 1);
  return name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : std::string();
}

// Attributes of the entry, or nothing when there is none.
bool EntryAttributes(FileServices& files, const std::string& name, FileAttributes& attributes) {
  try {
    attributes = files.GetAttributes(name);
    return true;
  } catch (const DosError& error) {
    // Any other error goes on to the caller, so that a failed look is not taken for a free name.
    if (error.number() == err::kFileNotFound) return false;
    throw;
  }
}

// An 8.3 name, so that every file system can hold it.
std::string TemporaryName(int number) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name = "~QV";
  // Five hex digits, highest first, fill the base up to eight characters: 26 gives "~QV0001A.TMP".
  for (int shift = 16; shift >= 0; shift -= 4) name += kHex[(number >> shift) & 15];
  return name + ".TMP";
}

}  // namespace

void CheckReplaceRule(FileServices& files, const std::string& name, ReplaceRule rule) {
  FileAttributes attributes;
  if (!EntryAttributes(files, name, attributes)) return;
  switch (rule) {
    case ReplaceRule::Nothing:
      throw DosError(err::kFileExists);
    case ReplaceRule::WritableFile:
      // Tested before the read-only bit, so a read-only directory is refused as an existing entry
      // and not as a denied permission.
      if (attributes.dosBits & (attr::kDirectory | attr::kSystem)) throw DosError(err::kFileExists);
      if (attributes.dosBits & attr::kReadOnly) throw DosError(err::kPermissionDenied);
      return;
    case ReplaceRule::AnyFile:
      return;
  }
}

void RenameReplacingByDelete(FileServices& files, const std::string& from, const std::string& to,
                             ReplaceRule rule) {
  CheckReplaceRule(files, to, rule);
  FileAttributes attributes;
  if (rule != ReplaceRule::Nothing && EntryAttributes(files, to, attributes)) {
    // Cleared first, so that the read-only bit cannot stand in the way of the delete.
    if (attributes.dosBits & attr::kReadOnly) files.SetAttributes(to, FileAttributes::Cleared());
    files.DeleteFile(to);
  }
  files.RenameFile(from, to);
}

RenamedPendingFile::RenamedPendingFile(FileServices& files, const std::string& name)
    : files_(files), name_(name) {
  const std::string folder = FolderOf(name);
  FileAttributes unused;
  for (int number = 0;; ++number) {
    temporary_ = folder + TemporaryName(number);
    if (!EntryAttributes(files_, temporary_, unused)) break;
    // Tested after the look, so 0xFFFFF, the last number five digits can hold, is still tried.
    if (number >= 0xFFFFF) throw DosError(err::kFileExists);
  }
  handle_ = files_.Create(temporary_);
}

RenamedPendingFile::~RenamedPendingFile() {
  Discard();
}

void RenamedPendingFile::Commit(ReplaceRule rule) {
  if (finished_) return;
  if (!closed_) {
    // Set before Close, so that the Discard after a failing Close does not close the handle a
    // second time.
    closed_ = true;
    try {
      handle_->Close();
    } catch (const DosError&) {
      Discard();
      throw;
    }
  }
  try {
    RenameReplacingByDelete(files_, temporary_, name_, rule);
  } catch (const DosError& error) {
    // A refusal of the rule leaves the file pending; anything else ends it.
    if (error.number() != err::kFileExists && error.number() != err::kPermissionDenied) Discard();
    throw;
  }
  finished_ = true;
}

void RenamedPendingFile::Discard() {
  if (finished_) return;
  // Set first, so that a later call does nothing. A DosError from either step is dropped, as the
  // destructor runs this too, and a failing Close does not keep the delete from being tried.
  finished_ = true;
  try {
    if (!closed_) handle_->Close();
  } catch (const DosError&) {
  }
  try {
    files_.DeleteFile(temporary_);
  } catch (const DosError&) {
  }
}

// The pending file keeps a reference to these services, which must outlive it.
std::unique_ptr<PendingFile> FileServices::CreatePending(const std::string& name) {
  return std::make_unique<RenamedPendingFile>(*this, name);
}

void FileServices::RenameOver(const std::string& from, const std::string& to, ReplaceRule rule) {
  RenameReplacingByDelete(*this, from, to, rule);
}

}  // namespace qv
