#include "copy/copy_pass.h"

#include "copy/copy_file.h"
#include "copy/copy_outcome.h"
#include "copy/dry_run.h"
#include "copy/existing_target.h"
#include "copy/files_made.h"
#include "copy/move_batch.h"
#include "copy/move_source.h"
#include "copy/newer_only.h"
#include "copy/tree_folders.h"
#include "files/file_list.h"
#include "files/rename_move.h"
#include "platform/console/keyboard.h"
#include "platform/fs/listed_name.h"
#include "platform/text/cp437.h"
#include "platform/text/letter_case.h"
#include "run/run.h"
#include "run/tree_path.h"
#include "screen/message_line.h"
#include "screen/palette.h"
#include "screen/progress.h"
#include "screen/shortened_path.h"
#include "screen/window.h"
#include "space/diskette_change.h"
#include "space/space_check.h"

namespace qv {
namespace {

enum class Display { Window, Plain, Silent };

Display DisplayMode(const Run& run) {
  if (run.options.IsWindowLayout()) return Display::Window;
  return run.options.IsNoOutput() ? Display::Silent : Display::Plain;
}

struct Turn {
  // As the file services are asked for them; the file line shows the
  // upper-cased folders.
  std::string source;
  std::string target;
  std::string promptName;
  TargetDecision decision = TargetDecision::GoOn;
  CopyOutcome outcome = CopyOutcome::Done;
  bool stop = false;
  bool renamed = false;
  bool batched = false;      // a copy whose source goes with its batch
  bool targetSeen = false;   // the decision was taken for an existing target
  bool targetFound = false;  // some entry stands at the target name
  // What the copy of a move leaves for the delete of its source.
  CopiedFile copied;
  bool folderAtBackup = false;  // the folder in the way holds the backup's name
};

void BuildPaths(Run& run, Turn& turn, const std::string& name) {
  turn.source = ListedPathIn(SpelledDirectory(run.SourcePath), name);
  turn.target = TargetPathFor(run, name, turn.targetFound);
  turn.promptName = run.TargetPath.Name.empty() ? ShownTreePath(name) : run.TargetPath.Name;
}

// Another spelling, a link or a hard link of the source is the source itself.
// Names that differ only in letter case can be two files; only where the file
// system tells no identities are they taken for one. Asked even where the
// look-up of the target's spelling found nothing: on a share that answer may
// come from what the client showed a moment ago, and a copy onto the source
// itself would lose it.
bool IsSourceItself(Run& run, const Turn& turn) {
  if (turn.source == turn.target || run.files.SameEntry(turn.source, turn.target)) return true;
  return SameNameIgnoringCase(turn.source, turn.target) && !run.files.Identity(turn.source);
}

// The paths shortened to the widths of the file lines; the files themselves
// keep their names.
void ShowFileLine(Run& run, const Turn& turn, const std::string& name) {
  const Display display = DisplayMode(run);
  if (display == Display::Silent) return;
  Console& console = run.console;
  const FileLineColumns& columns = run.columns;
  // A file below the source folder (/E) shows its folders as folders, which
  // are shortened first.
  const std::string sourceFolder = run.SourcePath.Drive + run.SourcePath.Directory;
  const std::string targetFolder = run.TargetPath.Drive + run.TargetPath.Directory;
  const std::string below = DosFolderText(TreeFolderOf(name));
  const std::string source =
      ShortenPath(sourceFolder + below, BareNameOf(name), static_cast<size_t>(columns.SourceWidth),
                  ScreenCells(run));
  const bool ownName = !run.TargetPath.Name.empty();
  const std::string target =
      ShortenPath(targetFolder + (ownName ? "" : below),
                  ownName ? std::string_view(turn.promptName) : BareNameOf(name),
                  static_cast<size_t>(columns.TargetWidth), ScreenCells(run));
  switch (display) {
    case Display::Window:
      console.SetCursor(run.CurrentRow, 2);
      SetColours(console, kWindowPalette.current);
      console.WriteText(Cp437Char(16) + source);
      console.TabTo(columns.ArrowColumn);
      console.WriteText(" -> " + target);
      console.SetCursor(run.CurrentRow, 78);
      console.WriteText(" ");
      console.SetCursor(run.CurrentRow < kListLastRow ? run.CurrentRow + 1 : kListFirstRow, 1);
      SetColours(console, kWindowPalette.text);
      console.WriteText(WindowListRow());
      break;
    case Display::Plain:
      console.SetCursor(run.CurrentRow, 1);
      SetColours(console, kPlainPalette.text);
      console.WriteText(source);
      console.TabTo(columns.ArrowColumn);
      console.WriteText(" -> " + target);
      // A log names both files whole, as the host spells them: a name typed
      // for the target as it was typed, the name the file is given.
      console.MarkFileLine(
          run.CurrentRow,
          sourceFolder + ShownTreePath(name) + " -> " + targetFolder +
              (ownName && !run.TargetPath.TypedName.empty() ? run.TargetPath.TypedName
                                                            : turn.promptName),
          columns.ResultColumn);
      break;
    case Display::Silent:
      break;
  }
}

void WindowMark(Run& run, const std::string& mark, int colour) {
  run.console.SetCursor(run.CurrentRow, 78);
  run.console.SetColor(colour, kWindowPalette.background);
  run.console.WriteText(mark);
}

void PlainResult(Run& run, const std::string& text, int colour) {
  run.console.SetCursor(run.CurrentRow, run.columns.ResultColumn);
  run.console.SetColor(colour, kPlainPalette.background);
  run.console.WriteText(text);
}

enum class Order { MessageFirst, MarkFirst };

// A window message with its mark, or a result word on the plain file line.
void ShowResult(Run& run, const std::string& message, const std::string& mark, int markColour,
                const std::string& plainText, int plainColour, Order order = Order::MessageFirst) {
  switch (DisplayMode(run)) {
    case Display::Window:
      if (order == Order::MarkFirst) WindowMark(run, mark, markColour);
      ShowWindowResult(run, message);
      if (order == Order::MessageFirst) WindowMark(run, mark, markColour);
      break;
    case Display::Plain:
      PlainResult(run, plainText, plainColour);
      break;
    case Display::Silent:
      break;
  }
}

// An entry that appeared at the target name while the file was copied: the
// decision is taken again, and the file's line comes back where a question
// covered it.
// The answer A stops the run after this file, as it does before the copy.
TargetDecision Redecide(Run& run, Turn& turn, const std::string& name) {
  const TargetDecision decision = AskOnExisting(run, turn.promptName, turn.target);
  ShowFileLine(run, turn, name);
  if (decision == TargetDecision::StopRun) turn.stop = true;
  if (decision == TargetDecision::KeepOwnTarget || decision == TargetDecision::NoBackupName) {
    turn.decision = decision;
  }
  return decision;
}

// The length of the file at entry `index`. A run that renames every file
// lists none; where a file is copied after all it is asked then, and 0 when
// it cannot be had (the copy itself then meets the reason).
int64_t LengthForCopy(Run& run, const Turn& turn, size_t index) {
  if (run.list.Size(index) < 0) {
    try {
      run.list.SetSize(index, FileSize(run, turn.source));
    } catch (const DosError&) {
      return 0;
    }
  }
  return run.list.Size(index);
}

// With /U a target as new as its source is left without a question; an
// older one is settled by the mode in force.
TargetDecision DecideOnExisting(Run& run, const Turn& turn, MoveBatch& batch) {
  if (SkippedAsUpToDate(run, turn.source, turn.target, turn.targetFound)) {
    return TargetDecision::SkipFile;
  }
  // No signal waits while the user thinks: the batch is finished first.
  // So too before a target this run wrote is backed up: its source goes
  // only while the copy stands under the name it was given.
  if (run.options.ExistingTargetMode() == TargetMode::Prompt || MadeByThisRun(run, turn.target)) {
    batch.Finish();
  }
  return AskOnExisting(run, turn.promptName, turn.target);
}

void Process(Run& run, Turn& turn, const std::string& name, size_t index, MoveBatch& batch) {
  if (turn.outcome == CopyOutcome::SameFile || turn.outcome == CopyOutcome::FolderInTheWay ||
      turn.outcome == CopyOutcome::BadName || turn.decision == TargetDecision::StopRun || turn.stop)
    return;
  if (turn.decision == TargetDecision::SkipFile || turn.decision == TargetDecision::KeepOwnTarget ||
      turn.decision == TargetDecision::NoBackupName) {
    turn.outcome = CopyOutcome::Skipped;
    return;
  }
  // A backup that a folder's name stands in the way of is not made.
  if (turn.targetSeen && turn.decision == TargetDecision::GoOn) {
    const auto backup = BackupNameFor(run, turn.target, turn.source);
    if (backup && FolderAt(run, *backup)) {
      turn.outcome = CopyOutcome::FolderInTheWay;
      turn.folderAtBackup = true;
      return;
    }
  }
  // A question may come: the batch is finished first. One reference in the
  // function object keeps it within its own storage.
  const struct {
    Run& run;
    Turn& turn;
    const std::string& name;
    MoveBatch& batch;
  } asked{run, turn, name, batch};
  const TargetPlan plan{turn.decision,
                        [&asked] {
                          asked.batch.Finish();
                          return Redecide(asked.run, asked.turn, asked.name);
                        },
                        turn.targetSeen};
  // A file below the source folder (/E) finds its folders at the target. A
  // folder takes room of its own: one the medium has no room for is no room
  // for the file (with /F it goes onto the next diskette).
  try {
    if (!MakeTargetFolders(run, name)) {
      turn.outcome = CopyOutcome::NoTargetFolder;
      return;
    }
  } catch (const DosError& error) {
    if (error.number() != err::kDiskFull) throw;
    turn.outcome = CopyOutcome::NoSpace;
    return;
  }
  const bool move = run.options.IsMove();
  if (move && run.SourcePath.Drive == run.TargetPath.Drive) {
    if (const auto outcome = MoveByRename(run, turn.source, turn.target, plan)) {
      turn.outcome = *outcome;
      if (*outcome == CopyOutcome::Done) {
        run.BytesDone += run.list.CountedSize(index);
        turn.renamed = true;
      }
      return;
    }
  }
  // A move across drives or file systems copies, then deletes the source
  // once the copy is durable: by itself, or with its batch.
  bool durable = move;
  if (move && !batch.SyncEachCopy(turn.target)) {
    batch.MakeRoomFor(LengthForCopy(run, turn, index));
    durable = false;
    turn.batched = true;
  }
  // A move whose source could not be deleted afterwards is no move: it is
  // not begun.
  if (move && run.files.DeleteRefusal(turn.source) != 0) {
    turn.outcome = CopyOutcome::SourceStays;
    return;
  }
  turn.outcome =
      CopyOneFile(run, turn.source, turn.target, durable, plan, move ? &turn.copied : nullptr);
}

// A file left as it is, with the reason on the message line: `lead` and the
// shortened name before `why`, in the window and, in the plain layout, on a
// line of its own after the result `word`.
void ShowLeftAlone(Run& run, const Turn& turn, const std::string& lead,
                   const std::string& plainLead, std::string_view why, const std::string& mark,
                   const std::string& word) {
  const size_t room = NameRoom(run, why.size() + 14);
  const std::string name = ShortenPath("", turn.promptName, room, ScreenCells(run));
  ShowResult(run, lead + name + std::string(why), mark, kLightRed, word, kRed);
  if (DisplayMode(run) == Display::Plain) {
    run.console.NewLine();
    ShowMessage(run, plainLead + name + std::string(why));
  }
}

// The source of a move that copied: it goes now (the copy was made durable
// by itself), or with its batch, only while it is the file that was copied.
// The reason it stays, or nothing.
std::string RemoveMovedSource(Run& run, const Turn& turn, const std::string& name,
                              MoveBatch& batch) {
  MovedFile moved{turn.source, turn.target, turn.copied, name};
  if (turn.batched) {
    // Told on this line where it changed during the copy; the batch looks
    // again before it deletes.
    if (!SourceAsCopied(run.files, moved)) return WhySourceKept(SourceFate::Changed);
    batch.Add(std::move(moved));
    return {};
  }
  return DeleteOrSayWhyKept(run.files, moved);
}

void FinishDone(Run& run, Turn& turn, const std::string& name, size_t index, MoveBatch& batch) {
  const bool verify = run.options.IsVerify();
  bool verified = true;
  if (verify) {
    try {
      verified = turn.renamed ? FileSize(run, turn.target) == run.list.Size(index)
                              : VerifyCopy(run, turn.source, turn.target);
    } catch (const DosError& error) {
      // Another program removed the source (or the copy) right after the
      // copy: there is nothing to check against, nor to delete. A line of
      // its own, as for a source gone before its copy; the run goes on.
      if (error.number() != err::kFileNotFound) throw;
      ++run.counters.GivenUpCount;
      ShowResult(run, "File not found", "?", kLightRed, "File not found", kRed);
      run.list.MarkDone(index);
      return;
    }
  }
  // A copy across two mounts of one share may have replaced the source
  // itself, where the test before the copy could not tell: deleting the
  // source would then delete the copy. It stays, as copied.
  bool moved = run.options.IsMove() && verified &&
               (turn.renamed || turn.batched || !run.files.MayBeOneFile(turn.source, turn.target));
  // Why a source that was to go stays; empty when it goes.
  std::string kept;
  if (moved && !turn.renamed) kept = RemoveMovedSource(run, turn, name, batch);
  if (!kept.empty()) moved = false;
  if (moved) NoteMovedOut(run, name);
  const std::string word = moved ? "Moved" : "Copied";
  ++(moved ? run.counters.MovedCount : run.counters.CopiedCount);
  if (!verified) ++run.counters.FailedCheckCount;

  if (!kept.empty()) {
    ++run.counters.SourceKeptCount;
    ShowLeftAlone(run, turn, "Copied, source kept: ", "Source kept: ", kept, "C", word);
  } else if (verify) {
    // A failed check is told in words too: a log or a screen without colour
    // must not read it as a good copy.
    const std::string shown = verified ? word : "Check failed";
    ShowResult(run, shown, verified ? Cp437Char(251) : "X", verified ? kWhite : kRed, shown,
               verified ? kLightGreen : kRed, Order::MarkFirst);
  } else {
    ShowResult(run, word, word.substr(0, 1), kWhite, word, kWhite, Order::MarkFirst);
  }
  run.list.MarkDone(index);
}

// The source stays where it is; the message says why.
void ShowKeptOwnTarget(Run& run, const Turn& turn) {
  ShowLeftAlone(run, turn, "Skipped: ", "Not replaced: ", " was written by this run", "s",
                "Skipped");
}

// The backup wanted would replace files of this run under both names it may
// take: the target stays as it is, and the file is not copied.
void ShowNoBackupName(Run& run, const Turn& turn) {
  ShowLeftAlone(run, turn,
                "Not backed up: ", "Not backed up: ", ": its backup names hold files of this run",
                "-", "No backup");
}

void ShowAborted(Run& run) {
  if (DisplayMode(run) == Display::Plain) {
    run.console.NewLine();
    SetColours(run.console, kPlainPalette.message);
    run.console.WriteText("Aborted by user");
    run.console.NewLine();
  } else {
    ShowResult(run, "Aborted by user", "#", kLightRed, "", kBlack);
  }
}

// An entry that cannot be done here while the rest of the list can: counted
// as given up, and done for every later pass.
void GiveUp(Run& run, size_t index, int64_t size) {
  ++run.counters.GivenUpCount;
  run.BytesDone += size;
  run.list.MarkDone(index);
}

// Given up, with the line that names the file and why it was left alone.
void GiveUpLeftAlone(Run& run, const Turn& turn, size_t index, int64_t size,
                     const std::string& lead, std::string_view why, const std::string& word) {
  GiveUp(run, index, size);
  ShowLeftAlone(run, turn, lead, lead, why, "-", word);
}

void ActOnOutcome(Run& run, Turn& turn, const std::string& name, size_t index, MoveBatch& batch) {
  const int64_t size = run.list.CountedSize(index);
  switch (turn.outcome) {
    case CopyOutcome::SourceMissing:
      // Another program removed the file since it was listed: it cannot be
      // done, and the rest of the list can.
      GiveUp(run, index, size);
      ShowResult(run, "File not found", "?", kLightRed, "File not found", kRed);
      break;
    case CopyOutcome::BadName:
      // A name the target's file system cannot hold (a diskette takes no
      // ":" or "*"): this file cannot be done there, the others can.
      GiveUp(run, index, size);
      ShowResult(run, "Bad file name", "?", kLightRed, "Bad file name", kRed);
      break;
    case CopyOutcome::SourceChanged:
      // Nothing took the target's name and the source is as it is now: a
      // later run copies it whole.
      GiveUpLeftAlone(run, turn, index, size, "Not copied: ", " changed or could not be read whole",
                      "Changed");
      break;
    case CopyOutcome::FolderInTheWay:
      // The entry in the way is no file to replace or rename: this file
      // cannot be done here, the others can.
      if (turn.folderAtBackup) {
        GiveUpLeftAlone(run, turn, index, size, "Not copied: ", ": a folder has its backup's name",
                        "Permission denied");
      } else {
        GiveUpLeftAlone(run, turn, index, size, "Not copied: ", ": a folder has this name",
                        "File already exists");
      }
      break;
    case CopyOutcome::NoTargetFolder:
      // Only this file's folder is in the way: the others can be done.
      GiveUpLeftAlone(run, turn, index, size, "Not copied: ", ": a file has the name of its folder",
                      "No folder");
      break;
    case CopyOutcome::SourceStays:
      GiveUpLeftAlone(run, turn, index, size, "Not moved: ", " may not be deleted from its folder",
                      "Not moved");
      break;
    case CopyOutcome::SameFile:
      // The earlier checks rule this out; reaching it is a program fault.
      run.console.Beep();
      throw DosError(err::kImpossible);
    case CopyOutcome::NoSpace:
      ++run.counters.SkippedCount;
      ++run.counters.NoSpaceCount;
      run.BytesDone += size;
      ShowResult(run, "Skipped: Not enough disk space", "-", kLightRed, "No space", kRed);
      break;
    case CopyOutcome::Aborted:
      ShowAborted(run);
      break;
    case CopyOutcome::Skipped:
      run.BytesDone += size;
      if (turn.decision == TargetDecision::NoBackupName) {
        // Not the user's choice: the file is not done.
        ++run.counters.GivenUpCount;
        ShowNoBackupName(run, turn);
        run.list.MarkDone(index);
        break;
      }
      if (turn.decision == TargetDecision::KeepOwnTarget) {
        // Not the user's choice either: the file is not done.
        ++run.counters.GivenUpCount;
        ShowKeptOwnTarget(run, turn);
      } else {
        ++run.counters.SkippedCount;
        ++run.counters.UserSkippedCount;
        ShowResult(run, "Skipped", "s", kLightRed, "Skipped", kRed);
      }
      run.list.MarkDone(index);
      break;
    case CopyOutcome::Done:
      FinishDone(run, turn, name, index, batch);
      break;
  }
}

// Sources a batch kept after their lines called them moved: a line of its
// own for each, between two file lines.
void ShowSourcesKept(Run& run, MoveBatch& batch) {
  for (const MoveBatch::Kept& kept : batch.TakeKept()) {
    ShowPathMessage(run, "Source kept: ", kept.name, kept.why);
    if (DisplayMode(run) == Display::Plain) run.CurrentRow = run.console.CursorRow();
  }
}

void EndTurn(Run& run) {
  Console& console = run.console;
  switch (DisplayMode(run)) {
    case Display::Window:
      console.SetCursor(run.CurrentRow, 2);
      console.WriteText(" ");
      ++run.CurrentRow;
      ShowProgress(run, 0, -1);
      if (run.CurrentRow > kListLastRow) run.CurrentRow = kListFirstRow;
      break;
    case Display::Plain:
      console.NewLine();
      run.CurrentRow = console.CursorRow();
      ShowProgress(run, 0, -1);
      console.SetCursor(run.CurrentRow, 1);
      break;
    case Display::Silent:
      break;
  }
}

enum class WouldDo { Write, Skip, Ask };

// What a turn would do with its target, asking nothing.
WouldDo DecideDry(Run& run, Turn& turn) {
  if (IsSourceItself(run, turn)) {
    run.console.Beep();
    throw DosError(err::kImpossible);
  }
  if (!turn.targetFound || !TargetEntryExists(run, turn.target)) return WouldDo::Write;
  if (SkippedAsUpToDate(run, turn.source, turn.target, turn.targetFound)) {
    return WouldDo::Skip;
  }
  switch (run.options.ExistingTargetMode()) {
    case TargetMode::Skip:
      return WouldDo::Skip;
    case TargetMode::Prompt:
      return WouldDo::Ask;
    default:
      return WouldDo::Write;
  }
}

// A file that would be written: where it would go, or that it would not fit.
// `room` is what the target would have left without /F.
void ShowWouldWrite(Run& run, size_t index, int diskette, int64_t& room) {
  DryRunCounts& dry = run.dryRun;
  const bool move = run.options.IsMove();
  const int64_t size = run.list.CountedSize(index);
  bool fits = true;
  if (run.options.IsFitToDiskettes()) {
    fits = diskette > 0;
    dry.Diskettes = std::max(dry.Diskettes, diskette);
  } else if (!(move && MovesByRename(run))) {
    fits = size <= room;
    if (fits) room -= size;
  }
  if (!fits) {
    ++dry.WouldNotFit;
    ShowResult(run, "Would skip: Not enough disk space", "-", kLightRed, "No space", kRed);
    return;
  }
  ++(move ? dry.WouldMove : dry.WouldCopy);
  const std::string word = run.options.IsFitToDiskettes() ? "Diskette " + std::to_string(diskette)
                           : move                         ? "Would move"
                                                          : "Would copy";
  ShowResult(run, word, move ? "M" : "C", kWhite, word, kWhite);
}

// A dry run (/L): every file line with what would happen to it; nothing is
// created, written, renamed or deleted, and nothing is asked.
PassOutcome DryPass(Run& run) {
  run.CopyStarted = true;
  run.CurrentRow = run.options.IsWindowLayout() ? kListFirstRow : run.console.CursorRow();
  FileList& list = run.list;
  std::vector<WouldDo> would(list.FileCount() + 1, WouldDo::Write);
  std::vector<bool> written(list.FileCount() + 1, false);
  for (size_t index = 1; index <= list.FileCount(); ++index) {
    Turn turn;
    BuildPaths(run, turn, std::string(list.Name(index)));
    would[index] = DecideDry(run, turn);
    written[index] = would[index] == WouldDo::Write;
  }
  const std::vector<int> diskettes =
      run.options.IsFitToDiskettes() ? PlanDiskettes(run, written) : std::vector<int>();
  int64_t room = static_cast<int64_t>(DriveFreeBytes(run, SpelledLocation(run.TargetPath)));
  for (size_t index = 1; index <= list.FileCount(); ++index) {
    Turn turn;
    const std::string name(list.Name(index));
    BuildPaths(run, turn, name);
    ShowFileLine(run, turn, name);
    if (run.console.ReadKey() == std::string(1, kEscape)) {
      ShowAborted(run);
      EndTurn(run);
      break;
    }
    switch (would[index]) {
      case WouldDo::Ask:
        ++run.dryRun.WouldAsk;
        ShowResult(run, "Exists: a question would be asked", "?", kLightRed, "Exists", kRed);
        break;
      case WouldDo::Skip:
        ++run.dryRun.WouldSkip;
        ShowResult(run, "Would skip", "s", kLightRed, "Would skip", kRed);
        break;
      case WouldDo::Write:
        ShowWouldWrite(run, index, diskettes.empty() ? 0 : diskettes[index], room);
        break;
    }
    run.BytesDone += list.CountedSize(index);
    EndTurn(run);
  }
  return PassOutcome::RunOver;
}

}  // namespace

PassOutcome CopyPass(Run& run) {
  if (run.options.IsDryRun()) return DryPass(run);
  run.CopyStarted = true;
  run.files.StartPass();
  // A new diskette, or what changed since the last pass: asked anew.
  run.FreeSpace.Forget();
  run.Pace.Forget();
  run.counters.SkippedCount = 0;
  run.counters.NoSpaceCount = 0;
  run.tree.targetFoldersMade.clear();
  run.CurrentRow = run.options.IsWindowLayout() ? kListFirstRow : run.console.CursorRow();

  // Whatever ends the pass (its end, a stop, an error), the sources of the
  // last batch go only after their copies are durable.
  MoveBatch batch(run);
  try {
    for (size_t index = 1; index <= run.list.FileCount(); ++index) {
      Turn turn;
      const std::string name(run.list.Name(index));
      BuildPaths(run, turn, name);
      if (IsSourceItself(run, turn)) {
        turn.outcome = CopyOutcome::SameFile;
      } else if (HasWildcards(run.TargetPath.Name)) {
        // A name typed for the target is a name, not a mask: no diskette can
        // hold "*.BAK", and on a Linux drive a file of that name is a trap.
        turn.outcome = CopyOutcome::BadName;
      } else if (turn.targetFound && FolderAt(run, turn.target)) {
        // Neither replaced nor backed up: the folder and what it holds stay.
        turn.outcome = CopyOutcome::FolderInTheWay;
      } else if (turn.targetFound && TargetEntryExists(run, turn.target)) {
        turn.targetSeen = true;
        turn.decision = DecideOnExisting(run, turn, batch);
      }
      ShowFileLine(run, turn, name);
      // Escape stops the run before this entry is touched.
      const bool escape = run.console.ReadKey() == std::string(1, kEscape);
      turn.stop = turn.decision == TargetDecision::StopRun || escape;
      Process(run, turn, name, index, batch);
      if (turn.stop) turn.outcome = CopyOutcome::Aborted;
      ActOnOutcome(run, turn, name, index, batch);
      EndTurn(run);
      if (turn.stop) break;
      batch.FinishWhenFull();
      ShowSourcesKept(run, batch);
    }
    batch.Finish();
    ShowSourcesKept(run, batch);
  } catch (...) {
    batch.FinishQuietly();
    throw;
  }

  if (run.options.IsFitToDiskettes() && run.counters.SkippedCount > 0) return NextDiskette(run);
  return PassOutcome::RunOver;
}

}  // namespace qv
