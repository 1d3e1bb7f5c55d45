#include "copy/copy_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "copy/existing_target.h"
#include "copy/files_made.h"
#include "files/file_list.h"
#include "platform/console/keyboard.h"
#include "run/run.h"
#include "screen/progress.h"
#include "space/space_check.h"

namespace qv {
namespace {

// Date, time and permissions go over to the copy through the open files; a
// failure here leaves a good copy, so it is not an error.
void CarryProperties(FileHandle& source, FileHandle& target) {
  try {
    target.SetTime(source.GetTime());
    target.SetPermissionBits(source.PermissionBits());
  } catch (const DosError&) {
  }
  source.Close();
  target.Close();
}

// The directory part of a full name, where the free space is asked.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return path.substr(0, 2);
  return path.substr(0, slash == 2 ? 3 : slash);
}

// The first step of every file is one block, so short files and an early
// Escape go block by block. Later steps double up to 8 MiB and end on 64 KiB
// boundaries, which the kernel copies far faster than odd-sized pieces (a
// third faster on ext4 here); progress and the Escape test still come
// hundreds of times a second.
size_t NextStep(int64_t done, size_t previous) {
  constexpr size_t kLargestStep = size_t{8} << 20;
  constexpr int64_t kAlignment = 64 << 10;
  if (previous == 0) return kCopyBlockBytes;
  const size_t wanted = std::min(previous * 2, kLargestStep);
  const int64_t end = (done + static_cast<int64_t>(wanted)) / kAlignment * kAlignment;
  return end > done ? static_cast<size_t>(end - done) : wanted;
}

// Opens the source; a source that has gone since it was listed is reported
// as missing, not as an error of the open.
std::unique_ptr<FileHandle> OpenSource(Run& run, const std::string& source) {
  try {
    return run.files.OpenRead(source);
  } catch (const DosError& error) {
    if (error.number() == err::kFileNotFound) return nullptr;
    throw;
  }
}

}  // namespace

CopyOutcome CopyOneFile(Run& run, const std::string& source, const std::string& target,
                        bool durable) {
  auto input = OpenSource(run, source);
  if (!input) return CopyOutcome::SourceMissing;
  if (source == target) return CopyOutcome::SameFile;
  if (FileExists(run, target)) MakeBackup(run, target, source);

  const uint64_t free = DriveFreeBytes(run, DirectoryOf(target));
  const int64_t length = input->Length();
  if (free < static_cast<uint64_t>(length)) {
    input->Close();
    return CopyOutcome::NoSpace;
  }
  // A hidden file at the target path is emptied here: the copy never keeps
  // bytes of the old file.
  auto output = run.files.Create(target);

  int64_t done = 0;
  ShowProgress(run, 0, length);
  bool escaped = false;
  // Up to the length the open found: a file that grows meanwhile is copied
  // as it was, and the end needs no extra call to be told.
  for (size_t step = 0; done < length;) {
    step = NextStep(done, step);
    const size_t moved = output->CopyFrom(*input, step);
    if (moved == 0) break;
    done += static_cast<int64_t>(moved);
    ShowProgress(run, done, length);
    if (run.console.ReadKey() == std::string(1, kEscape)) {
      escaped = !input->AtEnd();
      break;
    }
  }
  if (escaped) {
    input->Close();
    output->Close();
    run.files.DeleteFile(target);
    return CopyOutcome::Aborted;
  }
  if (durable) output->Sync();
  RememberMade(run, *output, target);
  CarryProperties(*input, *output);
  run.BytesDone += length;
  return CopyOutcome::Done;
}

std::optional<CopyOutcome> MoveByRename(Run& run, const std::string& source,
                                        const std::string& target) {
  // A link is followed like any source: the target gets the file's contents
  // and the link goes, while the file it leads to stays. Renamed, a relative
  // link would lead nowhere.
  if (run.files.IsSymbolicLink(source)) return std::nullopt;
  if (FileExists(run, target)) {
    // No backup is made for a move that cannot happen.
    if (!FileExists(run, source)) return CopyOutcome::SourceMissing;
    MakeBackup(run, target, source);
  }
  try {
    run.files.RenameFile(source, target);
  } catch (const DosError& error) {
    if (error.number() == err::kRenameAcrossDisks) return std::nullopt;
    if (error.number() == err::kFileNotFound && !FileExists(run, source))
      return CopyOutcome::SourceMissing;
    if (error.number() != err::kFileExists) throw;
    // Only an entry the existence test does not see (a hidden file) is left
    // at the target path here: it is replaced, like a copy would replace it.
    run.files.DeleteFile(target);
    run.files.RenameFile(source, target);
  }
  RememberMadeName(run, target);
  return CopyOutcome::Done;
}

bool VerifyCopy(Run& run, const std::string& source, const std::string& target) {
  auto original = run.files.OpenRead(source);
  auto copy = run.files.OpenRead(target);
  const int64_t length = original->Length();
  bool same = length == copy->Length();
  if (same) {
    const int64_t window = std::min(kVerifyWindowBytes, length);
    std::array<uint8_t, kVerifyWindowBytes> left{};
    std::array<uint8_t, kVerifyWindowBytes> right{};
    original->Seek(length - window);
    copy->Seek(length - window);
    const auto count = static_cast<size_t>(window);
    const size_t readLeft = original->Read(std::span(left.data(), count));
    const size_t readRight = copy->Read(std::span(right.data(), count));
    same = readLeft == readRight &&
           std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(readLeft),
                      right.begin());
  }
  original->Close();
  copy->Close();
  return same;
}

}  // namespace qv
