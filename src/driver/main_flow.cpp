/*
 * Drives one run from banner to exit code. RunProgram builds the Run that the steps share and
 * calls MainSequence, which has Startup read options and resolve paths, then lists the files,
 * checks space, repeats copy passes and finishes the folder tree. Endings travel as exceptions:
 * ExitProgram throws ProgramEnd with the exit code, and a DosError or a failed allocation goes
 * through ErrorTrap first. Whatever sets run.ExitCode must therefore do so before ExitProgram is
 * called.
 */
#include "driver/main_flow.h"

#include <new>

#include "copy/copy_pass.h"
#include "copy/newer_only.h"
#include "copy/tree_folders.h"
#include "driver/error_trap.h"
#include "driver/exit_program.h"
#include "files/file_list.h"
#include "files/left_out.h"
#include "files/resolve_paths.h"
#include "options/option_sources.h"
#include "platform/text/char_width.h"
#include "run/exit_codes.h"
#include "run/run.h"
#include "screen/message_line.h"
#include "screen/palette.h"
#include "screen/progress.h"
#include "screen/window.h"
#include "space/space_check.h"

namespace qv {
namespace {

std::string FindOwnerNotice(Run& run) {
  ProcessServices& process = run.io.process;
  const std::string owner =
      process.HasEnv("QV_OWNER") ? process.GetEnv("QV_OWNER") : process.UserName();
  return std::string(FirstCells(owner, kOwnerWidth, run.console.Screen().Characters()));
}

// The default covers every result not named above it, so PathsOk must not be passed in, and a new
// result would get the "onto itself" text until it has its own case.
const char* ResolveMessage(ResolveResult outcome) {
  switch (outcome) {
    case ResolveResult::SourcePathMissing:
      return "Source-path not found";
    case ResolveResult::TargetPathMissing:
      return "Target-path not found";
    case ResolveResult::ManyToOneFile:
      return "Can't copy multiple files to one file or target-path not found";
    default:
      return "Can't copy file onto itself";
  }
}

[[noreturn]] void EndWith(Run& run, const char* message) {
  ShowMessage(run, message);
  ExitProgram(run);
}

void MainSequence(Run& run) {
  // Must come before Startup, whose banner prints it.
  run.OwnerNotice = FindOwnerNotice(run);
  Startup(run);
  const size_t listed = ReadFileNames(run);
  // Nothing the mask matches is left out without a word.
  if (!run.options.IsNoOutput()) {
    // A whole tree copied to one file name walks no subfolders.
    const bool walked = run.options.IsWholeTree() && run.TargetPath.Name.empty();
    // Both reports need ReadFileNames to have run, since the listing is what walks the subfolders.
    ShowLeftOut(run, CountLeftOut(run, walked));
    ShowFoldersLeftOut(run);
  }
  if (listed == 0) {
    // A name typed without wildcards names one file: a script must learn
    // that it is not there, as from cp. A mask may match nothing.
    if (!HasWildcards(run.SourcePath.Name)) throw DosError(err::kFileNotFound);
    // A tree of empty folders is still copied (or moved) as a tree.
    FinishTree(run);
    EndWith(run, "No files found");
  }
  CountOutUpToDate(run);
  if (!CheckSpaceAndFit(run)) EndWith(run, "Aborted by user");
  // Asked of the list again, because `listed` was counted before the up-to-date and space steps.
  if (run.list.FileCount() == 0) EndWith(run, "No files found that will fit on 1.44 MB diskette");
  // The pass runs inside the condition; the body is empty on purpose.
  while (CopyPass(run) == PassOutcome::AnotherPass) {
  }
  // Only after the last pass: a move can remove a source folder only once its files have left it.
  FinishTree(run);
  ShowSummary(run);
  ExitProgram(run);
}

}  // namespace

void ShowBannerLine(Run& run) {
  Console& console = run.console;
  SetColours(console, kPlainPalette.text);
  console.WriteText("Quorvatelix " + run.VersionText + " made by Kelderwickplumsteads.");
  console.NewLine();
}

void ShowBanner(Run& run) {
  Console& console = run.console;
  ShowBannerLine(run);
  console.WriteText("Owner: ");
  SetColours(console, kPlainPalette.emphasis);
  console.WriteText(run.OwnerNotice);
  console.NewLine();
}

// Cuts after the last separator of either kind: "C:\TOOLS\QV.EXE" gives "QV.EXE", and a path
// without one is returned whole.
std::string FindProgramFileName(Run& run) {
  const std::string path = run.io.process.ProgramPath();
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WindowsCheck(Run& run) {
  if (!run.io.process.WindowsRunning()) return false;
  const OptionSet& options = run.options;
  const bool window = options.IsWindowLayout();
  // The window does not exist yet: the warning is a plain line.
  ShowPlainMessage(run, "Windows 3.11 or Windows 95 detected");
  Console& console = run.console;
  // Tested before no-output, so a run with both /Y and /0 continues.
  if (options.IsAnswerYes()) {
    console.Delay(window ? 1.5 : 0.5);
    return false;
  }
  // With no output the question cannot be shown, so the run stops as if the answer were no.
  if (options.IsNoOutput()) return true;
  console.NewLine();
  console.WriteText("This program has not been optimized for multi-tasking under");
  console.NewLine();
  console.WriteText("Windows 3.11 or Windows 95. Therefore you should run this");
  console.NewLine();
  console.WriteText("program in DOS for 100% reliability...");
  console.NewLine();
  console.NewLine();
  console.WriteText("Do you want to continue (Y/N)? ");
  console.ShowCursor(true);
  const bool stop = !AskYesNo(run);
  console.NewLine();
  console.ShowCursor(false);
  return stop;
}

void Startup(Run& run) {
  if (VersionAsked(run)) {
    ShowBannerLine(run);
    throw ProgramEnd{0};
  }
  ShowBanner(run);
  run.ProgramFileName = FindProgramFileName(run);
  for (const std::string& entry : run.io.badDriveMappings) {
    ShowPathMessage(run, "Bad drive mapping  ", entry);
  }
  ReadEnvironmentOptions(run);
  ReadCommandLine(run);
  if (!run.options.HelpRequested() && WindowsCheck(run)) {
    SetColours(run.console, kPlainPalette.text);
    run.console.NewLine();
    throw ProgramEnd{0};
  }
  // Drawn before the help exit, because in window layout ExitProgram writes the help at fixed rows
  // inside the window.
  if (run.options.IsWindowLayout()) DrawWindow(run);
  if (run.options.HelpRequested()) ExitProgram(run);
  if (ReportUnusableWords(run)) {
    run.ExitCode = kExitUnusableCommand;
    ExitProgram(run);
  }
  if (run.SourceArgument.empty() && run.TargetArgument.empty()) {
    ShowMessage(run, "No filename specified");
    // Makes ExitProgram show the help screen instead of the closing lines.
    run.options.RequestHelp();
    ExitProgram(run);
  }
  const ResolveResult resolved = ResolvePaths(run);
  // The result's own number becomes the exit code, stored before EndWith leaves with it.
  run.ExitCode = static_cast<int>(resolved);
  if (resolved != ResolveResult::PathsOk) EndWith(run, ResolveMessage(resolved));
}

// The two try blocks are needed: a ProgramEnd thrown while an inner handler runs is not seen by
// the handlers beside it, only by the outer one.
int RunProgram(Platform& platform) {
  Run run(platform);
  try {
    try {
      MainSequence(run);
    } catch (const DosError& error) {
      ErrorTrap(run, error.number(), error.detail());
    } catch (const std::bad_alloc&) {
      ErrorTrap(run, err::kOutOfMemory);
    } catch (const std::length_error&) {
      ErrorTrap(run, err::kOutOfStringSpace);
    }
  } catch (const ProgramEnd& end) {
    run.console.Finish();
    return end.code;
  }
  run.console.Finish();
  return run.ExitCode;
}

}  // namespace qv
