#pragma once
// One run of the program: its platform and every value the run carries from
// start-up to exit.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/dos_error.h"
#include "platform/fs/identity_set.h"
#include "platform/platform.h"
#include "platform/text/folded_path_set.h"
#include "run/copy_pace.h"
#include "run/file_list.h"
#include "run/free_space_estimate.h"
#include "run/option_set.h"
#include "run/path_parts.h"

namespace qv {

// Thrown by ExitProgram to end the run with its exit code.
struct ProgramEnd {
  int code;
};

struct CopyCounters {
  int64_t CopiedCount = 0;
  int64_t MovedCount = 0;
  // This pass: files skipped by the user's choice or refused for lack of
  // space.
  int64_t SkippedCount = 0;
  // This pass, and in SkippedCount too: files refused for lack of space.
  // Their entries stay in the list for the next diskette.
  int64_t NoSpaceCount = 0;
  // Whole run, and in SkippedCount too for its pass: files the user chose to
  // skip. Their entries are done, so no later pass counts them again.
  int64_t UserSkippedCount = 0;
  // Whole run: copies whose check found them unlike their source (counted
  // in CopiedCount as well).
  int64_t FailedCheckCount = 0;
  // Whole run: entries given up on for good, neither done nor the user's
  // choice (a source that vanished). Whoever counts one here marks the
  // entry done as well, so no later pass takes it up again.
  int64_t GivenUpCount = 0;
  // Whole run: files of a move that were copied but whose source stayed
  // (it changed after its copy began, its copy went, its delete was
  // refused); counted in CopiedCount as well.
  int64_t SourceKeptCount = 0;
};

// The folders below the source folder that a run copying subfolders (/E)
// came upon, each as its path below the source folder ("a/b/").
struct SourceTree {
  // Every folder listed, parents before their subfolders.
  std::vector<std::string> folders;
  // Folders left out: links to folders (not followed), folders that could
  // not be read (with the error's number), names no DOS path can hold, and
  // folders walked before.
  std::vector<std::string> linked;
  std::vector<std::pair<std::string, int>> unreadable;
  std::vector<std::string> unnamed;
  // Folders met a second time (a folder mounted inside its own tree).
  std::vector<std::string> repeated;
  // Hidden folders in every folder walked, the source folder's too, and
  // the hidden files the mask matches below it.
  int64_t hiddenFolders = 0;
  int64_t hiddenFilesBelow = 0;
  // Target folders known to stand on the medium of this pass.
  std::set<std::string> targetFoldersMade;
  // Source folders a file was moved out of (and their parents).
  std::set<std::string> movedFrom;
};

// A dry run (/L): what the run would do with the files it lists.
struct DryRunCounts {
  int64_t WouldCopy = 0;
  int64_t WouldMove = 0;
  int64_t WouldSkip = 0;
  int64_t WouldNotFit = 0;
  int64_t WouldAsk = 0;  // existing targets a question would settle
  int Diskettes = 0;     // with /F: how many diskettes the files would fill
  // Target directories the run would make, as told.
  std::vector<std::string> DirectoriesMade;
};

// Where the parts of a file line stand in the run's layout (1-based
// columns), and the most characters a line shows of the source and of the
// target path.
struct FileLineColumns {
  int ArrowColumn = 0;
  int ResultColumn = 0;
  int SourceWidth = 0;
  int TargetWidth = 0;
};

// Command-line words the run cannot use; any of them stops it before
// anything is touched.
struct UnusableWords {
  // Names beyond the source and the target (often a mask the shell expanded).
  std::vector<std::string> notTaken;
  // Words that read as a path that does not exist, or as options.
  std::vector<std::string> unclear;
  // Host paths that no drive's directory holds.
  std::vector<std::string> offDrive;
  // Option words with the dry run glued to other letters ("/ML").
  std::vector<std::string> gluedDryRun;
  bool Any() const {
    return !notTaken.empty() || !unclear.empty() || !offDrive.empty() || !gluedDryRun.empty();
  }
};

struct Run {
  explicit Run(Platform& platform)
      : io(platform), console(platform.console), files(platform.files) {}

  Platform& io;
  Console& console;
  FileServices& files;

  // Start-up.
  std::string VersionText = "V1.5";
  std::string OwnerNotice;
  std::string ProgramFileName;
  int ExitCode = 0;
  bool CopyStarted = false;

  // Options and the two path words.
  OptionSet options;
  std::string SourceArgument;
  std::string TargetArgument;
  UnusableWords unusable;
  // Help asked for as "--help": the help screen then points to the manual.
  bool LongHelp = false;

  // Resolved paths and the file list.
  PathParts SourcePath;
  PathParts TargetPath;
  FileList list;
  FileLineColumns columns;

  // Copy loop.
  CopyCounters counters;
  DryRunCounts dryRun;
  SourceTree tree;
  int64_t BytesDone = 0;
  int CurrentRow = 1;
  // Every file this run wrote, whatever its name now: a later file of the
  // run never replaces one. Copies by identity (where the file system tells
  // none, by name); renamed sources and backups of such files by their names,
  // case folded.
  IdentitySet FilesMade;
  FoldedPathSet NamesMade;
  // The target folder's free space as the pass last knew it.
  FreeSpaceEstimate FreeSpace;
  // How much a step of a file copy moves, from how fast this pass copies.
  CopyPace Pace;

  // Listed files this run did not do: failed checks, entries given up on,
  // moves whose sources stayed, and entries still in the list (refused, or not reached after a
  // stop). Any of them makes the exit code say so.
  int64_t FilesNotDone() const {
    return counters.FailedCheckCount + counters.GivenUpCount + counters.SourceKeptCount +
           static_cast<int64_t>(list.LeftCount());
  }
  // The summary's "not done": the listed files in no other count (entries
  // given up on, and those left after a stop). Files refused for lack of
  // space are counted as skipped, copies that failed their check as copied;
  // so copied, moved, skipped and not done add up to the files listed.
  int64_t FilesInNoCount() const {
    return counters.GivenUpCount + static_cast<int64_t>(list.LeftCount()) - counters.NoSpaceCount;
  }
  // The summary's "skipped" at the end of the run: the files the user skipped
  // on any diskette, and those the last pass refused for lack of space. A
  // file refused on an earlier diskette went on to a later one and is
  // counted as what became of it there.
  int64_t FilesSkipped() const { return counters.UserSkippedCount + counters.NoSpaceCount; }

  // The drive put the next medium of its series in by itself (a diskette
  // image) at the last change: a pass that then places nothing would only
  // be followed by another such medium, for ever.
  bool MediumFromSeries = false;

  // The screen as it was before the window was drawn.
  TextScreen::Image SavedScreen;
  int SavedCursorRow = 1;
};

}  // namespace qv
