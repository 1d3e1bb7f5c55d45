#include "copy/copy_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "copy/existing_target.h"
#include "copy/files_made.h"
#include "copy/remove_file.h"
#include "files/file_list.h"
#include "platform/console/keyboard.h"
#include "platform/fs/listed_name.h"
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
}

// The directory part of a full name, where the free space is asked.
std::string DirectoryOf(const std::string& path) {
  if (const auto listed = SplitListedName(path)) {
    std::string directory(listed->directory);
    if (directory.size() > 3 && directory.back() == '\\') directory.pop_back();
    return directory;
  }
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return path.substr(0, 2);
  return path.substr(0, slash == 2 ? 3 : slash);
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

// The outcome of a decision that ends this file before it is copied: skipped
// (by the user, or to keep a file of this run) or the run stopped. Nothing
// for one that goes on (a backup, or a replace).
std::optional<CopyOutcome> EndingOutcome(TargetDecision decision) {
  switch (decision) {
    case TargetDecision::SkipFile:
    case TargetDecision::KeepOwnTarget:
    case TargetDecision::NoBackupName:
      return CopyOutcome::Skipped;
    case TargetDecision::StopRun:
      return CopyOutcome::Aborted;
    case TargetDecision::GoOn:
    case TargetDecision::ReplaceTarget:
      break;
  }
  return std::nullopt;
}

// Gives the target its name through `place` (the commit of a copy, or a
// rename) under the rule the decision sets. An entry in the way goes back to
// the existing-target decision when the program sees it; one it cannot see
// (hidden, a link that leads nowhere) is skipped with /S, else replaced only
// when it is a file its owner may write.
CopyOutcome PlaceTarget(Run& run, const std::string& source, const std::string& target,
                        const TargetPlan& plan, const std::function<void(ReplaceRule)>& place) {
  ReplaceRule rule =
      plan.decision == TargetDecision::ReplaceTarget ? ReplaceRule::AnyFile : ReplaceRule::Nothing;
  while (true) {
    try {
      place(rule);
      return CopyOutcome::Done;
    } catch (const DosError& error) {
      if (error.number() != err::kFileExists || rule != ReplaceRule::Nothing) throw;
    }
    if (!TargetEntryExists(run, target)) {
      if (run.options.ExistingTargetMode() == TargetMode::Skip) return CopyOutcome::Skipped;
      rule = ReplaceRule::WritableFile;
      continue;
    }
    const TargetDecision decision = plan.redecide ? plan.redecide() : TargetDecision::StopRun;
    if (const auto ended = EndingOutcome(decision)) return *ended;
    if (decision == TargetDecision::ReplaceTarget) {
      rule = ReplaceRule::AnyFile;
    } else {
      MakeBackup(run, target, source);
    }
  }
}

// The old target goes before the copy only where the drive has no room for
// both, and only when the file system says the copy certainly fits once it
// is gone: a copy that fails half way would leave neither.
bool MakeRoomByDeleting(Run& run, const std::string& target, int64_t length) {
  if (!run.files.FitsAfterDeleting(target, length)) return false;
  // A target that another program removed meanwhile is simply absent.
  try {
    DeleteClearingAttributes(run.files, target);
  } catch (const DosError& error) {
    if (error.number() != err::kFileNotFound) throw;
  }
  return true;
}

// The decision for a target that is there now: the one taken, or, for a
// target that appeared since the pass found none, a new one. Nothing when the
// new one ends this file (skipped, or the run stopped): its outcome then.
std::optional<CopyOutcome> SettleAppeared(const TargetPlan& plan, TargetPlan& settled) {
  if (plan.targetSeen || !plan.redecide) return std::nullopt;
  settled.decision = plan.redecide();
  settled.targetSeen = true;
  return EndingOutcome(settled.decision);
}

}  // namespace

CopyOutcome CopyOneFile(Run& run, const std::string& source, const std::string& target,
                        bool durable, const TargetPlan& plan, CopiedFile* copied) {
  auto input = OpenSource(run, source);
  if (!input) return CopyOutcome::SourceMissing;
  if (source == target) return CopyOutcome::SameFile;
  // What the open found: a move deletes the source only while it still
  // stands so.
  if (copied != nullptr) copied->source = input->State();
  TargetPlan settled = plan;
  // A target the pass did not find is not looked for again: one that
  // appears meanwhile refuses the exclusive commit, which then goes back to
  // the decision.
  const bool exists = plan.targetSeen && TargetEntryExists(run, target);
  if (exists) {
    if (const auto ended = SettleAppeared(plan, settled)) return *ended;
    if (settled.decision != TargetDecision::ReplaceTarget) MakeBackup(run, target, source);
  }

  const int64_t length = input->Length();
  const uint64_t free = FreeBytesForFile(run, DirectoryOf(target), length);
  if (free < static_cast<uint64_t>(length)) {
    const bool room = exists && settled.decision == TargetDecision::ReplaceTarget &&
                      MakeRoomByDeleting(run, target, length);
    if (!room) {
      input->Close();
      return CopyOutcome::NoSpace;
    }
    settled.decision = TargetDecision::GoOn;
  }
  // No room for the file's entry (a diskette's root that cannot grow) is no
  // room for the file.
  if (!run.files.HasRoomForName(target)) {
    input->Close();
    return CopyOutcome::NoSpace;
  }
  std::unique_ptr<PendingFile> pending;
  try {
    pending = run.files.CreatePending(target);
  } catch (const DosError& error) {
    if (error.number() != err::kBadFileName) throw;
    input->Close();
    return CopyOutcome::BadName;
  }
  FileHandle& output = pending->Handle();

  int64_t done = 0;
  ShowProgress(run, 0, length);
  bool escaped = false;
  // Up to the length the open found: a file that grows meanwhile is copied
  // as it was, and the end needs no extra call to be told.
  for (size_t step = 0; done < length;) {
    step = run.Pace.NextStep(done, step);
    const int64_t started = run.console.NowNanos();
    const size_t moved =
        output.CopyFrom(*input, static_cast<size_t>(std::min<int64_t>(step, length - done)));
    run.Pace.Timed(moved, run.console.NowNanos() - started);
    if (moved == 0) break;
    done += static_cast<int64_t>(moved);
    ShowProgress(run, done, length);
    if (run.console.ReadKey() == std::string(1, kEscape)) {
      escaped = !input->AtEnd();
      break;
    }
  }
  if (escaped || done < length) {
    // Short of the length the open found, the copy would be a piece of
    // the file under its whole name.
    input->Close();
    pending->Discard();
    return escaped ? CopyOutcome::Aborted : CopyOutcome::SourceChanged;
  }
  if (durable) output.Sync();
  RememberMade(run, output, target);
  if (copied != nullptr) {
    // Asked while the copy is open: a closed file tells nothing.
    copied->copy = output.Identity();
    copied->length = length;
  }
  CarryProperties(*input, output);
  const CopyOutcome outcome = PlaceTarget(run, source, target, settled,
                                          [&pending](ReplaceRule rule) { pending->Commit(rule); });
  if (outcome != CopyOutcome::Done) return outcome;
  run.FreeSpace.Wrote(length);
  run.BytesDone += length;
  return CopyOutcome::Done;
}

std::optional<CopyOutcome> MoveByRename(Run& run, const std::string& source,
                                        const std::string& target, const TargetPlan& plan) {
  // A link is followed like any source: the target gets the file's contents
  // and the link goes, while the file it leads to stays. Renamed, a relative
  // link would lead nowhere.
  // The listing mostly tells it already.
  if (!run.files.ListedAsNoLink(source) && run.files.IsSymbolicLink(source)) return std::nullopt;
  TargetPlan settled = plan;
  // A target the pass found is settled before the rename. One that appeared
  // since is met by the rename itself, which never takes the place of an
  // entry unasked, and then goes back to the decision.
  if ((plan.targetSeen || !plan.redecide) && TargetEntryExists(run, target)) {
    if (const auto ended = SettleAppeared(plan, settled)) return *ended;
    if (settled.decision != TargetDecision::ReplaceTarget) {
      // No backup is made for a move that cannot happen.
      if (!FileExists(run, source)) return CopyOutcome::SourceMissing;
      MakeBackup(run, target, source);
    }
  }
  CopyOutcome outcome = CopyOutcome::Done;
  try {
    outcome = PlaceTarget(run, source, target, settled,
                          [&](ReplaceRule rule) { run.files.RenameOver(source, target, rule); });
  } catch (const DosError& error) {
    if (error.number() == err::kRenameAcrossDisks) return std::nullopt;
    if (error.number() == err::kBadFileName) return CopyOutcome::BadName;
    // The source's folder (or the target's) refuses the change: the file
    // stays where it was, and the rest of the list can still go.
    if (error.number() == err::kPermissionDenied) return CopyOutcome::SourceStays;
    if (error.number() == err::kFileNotFound && !FileExists(run, source)) {
      return CopyOutcome::SourceMissing;
    }
    throw;
  }
  if (outcome == CopyOutcome::Done) RememberMadeName(run, target);
  return outcome;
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
