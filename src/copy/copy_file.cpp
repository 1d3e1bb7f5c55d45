#include "copy/copy_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "copy/existing_target.h"
#include "driver/run.h"
#include "files/file_list.h"
#include "platform/keyboard.h"
#include "screen/progress.h"

namespace qv {
namespace {

// Date, time and attributes go over to the copy; a failure here leaves a
// good copy, so it is not an error.
void CarryProperties(Run& run, FileHandle& source, FileHandle& target,
                     const std::string& sourceName, const std::string& targetName) {
  try {
    target.SetTime(source.GetTime());
  } catch (const DosError&) {
  }
  source.Close();
  target.Close();
  try {
    run.files.SetAttributes(targetName, run.files.GetAttributes(sourceName));
  } catch (const DosError&) {
  }
}

}  // namespace

CopyOutcome CopyOneFile(Run& run, const std::string& source, const std::string& target,
                        bool durable) {
  if (!FileExists(run, source)) return SourceMissing;
  if (source == target) return SameFile;
  if (FileExists(run, target)) MakeBackup(run, target, source);

  const uint64_t free = run.files.FreeBytes(target);
  auto input = run.files.OpenRead(source);
  const int64_t length = input->Length();
  if (free < static_cast<uint64_t>(length)) {
    input->Close();
    return NoSpace;
  }
  // A hidden file at the target path is emptied here: the copy never keeps
  // bytes of the old file.
  auto output = run.files.Create(target);

  int64_t done = 0;
  ShowProgress(run, 0, length);
  bool escaped = false;
  while (true) {
    const size_t moved = output->CopyFrom(*input, kCopyBlockBytes);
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
    return Aborted;
  }
  if (durable) output->Sync();
  CarryProperties(run, *input, *output, source, target);
  run.BytesDone += length;
  return Done;
}

bool MoveByRename(Run& run, const std::string& source, const std::string& target) {
  if (FileExists(run, target)) MakeBackup(run, target, source);
  try {
    run.files.RenameFile(source, target);
  } catch (const DosError& error) {
    if (error.number() == err::kRenameAcrossDisks) return false;
    if (error.number() != err::kFileExists) throw;
    // Only an entry the existence test does not see (a hidden file) is left
    // at the target path here: it is replaced, like a copy would replace it.
    run.files.DeleteFile(target);
    run.files.RenameFile(source, target);
  }
  return true;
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
