#include "driver/exit_program.h"

#include <string>
#include <vector>

#include "run/exit_codes.h"
#include "run/run.h"
#include "screen/palette.h"
#include "screen/window.h"
#include "space/space_check.h"

namespace qv {
namespace {

// A help line with its own screen row, so that groups can be set apart: no entry uses row 18,
// which leaves a gap before the notes.
struct HelpRow {
  int row;
  const char* text;
};

// The help inside the window, from column 4; the usage line stands on row 7.
constexpr HelpRow kWindowHelp[] = {
    {9, " <source>  = Source-files (wildcards allowed)"},
    {10, " <target>  = Target"},
    {11, " options:"},
    {12, " /V   Verify                          /M   Move"},
    {13, " /P   Prompt user when target exists  /S   Skip file when target exists"},
    {14, " /B   Make backup when target exists  /K   Overwrite when target exists"},
    {15, " /F   Fit to diskettes                /W   Window layout"},
    {16, " /0   No output                       /?   This help-screen"},
    {17, " /Y   Answer Y to yes/no prompts"},
    {19, " Any of these options can be set in environment variable: QV_OPT"},
    {20, " When source contains wildcards, no target filename should be specified"},
};

constexpr const char* kPlainHelpTail[] = {
    "",
    "      <source>  = Source-files (wildcards allowed)",
    "      <target>  = Target",
    "      options:",
    "      /V   Verify                           /M   Move",
    "      /P   Prompt user when target exists   /S   Skip file when target exists",
    "      /B   Make backup when target exists   /K   Overwrite when target exists",
    "      /F   Fit to diskettes                 /W   Window layout",
    "      /0   No output                        /?   This help-screen",
    "      /Y   Answer Y to yes/no prompts",
    "",
    " Any of these options can be set in environment variable: QV_OPT",
    " When source contains wildcards, no target filename should be specified",
};

// After "--help": where the rest is told, installed or not (the page in the
// source tree).
constexpr const char* kManualPointer =
    " Drives (QV_DRIVES), Linux paths and quoting: man qv, or man doc/qv.1";

// After "--help" too: the options the help screen never had, two to a row
// in its columns (the first beside /Y in the window).
struct AddedOptionHelp {
  char letter;
  const char* text;
};
constexpr AddedOptionHelp kAddedOptionHelp[] = {
    {'U', "Update: only new or newer files"},
    {'E', "Every subfolder too"},
    {'L', "Show what would be done"},
};
constexpr int kWindowSecondColumn = 4 + 38;
constexpr size_t kPlainSecondColumn = 44;

std::vector<std::string> AddedOptionTexts() {
  std::vector<std::string> texts;
  for (const AddedOptionHelp& option : kAddedOptionHelp) {
    if (kAddedOptionLetters.find(option.letter) == std::string_view::npos) continue;
    texts.push_back(std::string("/") + option.letter + "   " + option.text);
  }
  return texts;
}

std::string UsageLine(const Run& run) {
  return "Usage:  " + run.ProgramFileName + "  <source> [<target>] [options]";
}

void WriteWindowHelp(Run& run) {
  Console& console = run.console;
  SetColours(console, kWindowPalette.text);
  console.SetCursor(7, 4);
  console.WriteText(UsageLine(run));
  console.NewLine();
  for (const HelpRow& line : kWindowHelp) {
    console.SetCursor(line.row, 4);
    console.WriteText(line.text);
    console.NewLine();
  }
  if (run.LongHelp) {
    // Row 17 has room beside /Y, row 18 is free.
    const std::vector<std::string> texts = AddedOptionTexts();
    for (size_t k = 0; k < texts.size(); ++k) {
      const bool second = k % 2 == 0;
      console.SetCursor(17 + static_cast<int>((k + 1) / 2), second ? kWindowSecondColumn : 5);
      console.WriteText(texts[k]);
    }
    console.SetCursor(21, 4);
    console.WriteText(kManualPointer);
  }
}

void WritePlainHelp(Run& run) {
  Console& console = run.console;
  SetColours(console, kPlainPalette.text);
  console.NewLine();
  console.WriteText(" " + UsageLine(run));
  console.NewLine();
  for (const char* line : kPlainHelpTail) {
    console.WriteText(line);
    console.NewLine();
  }
  if (run.LongHelp) {
    console.WriteText(kManualPointer);
    console.NewLine();
    const std::vector<std::string> texts = AddedOptionTexts();
    for (size_t k = 0; k < texts.size(); k += 2) {
      std::string line = "      " + texts[k];
      if (k + 1 < texts.size())
        line += std::string(kPlainSecondColumn - line.size(), ' ') + texts[k + 1];
      console.WriteText(line);
      console.NewLine();
    }
  }
}

// "Press any key to exit..." on the status row, then the old screen back.
void ClosingPrompt(Run& run) {
  Console& console = run.console;
  console.SetCursor(25, 1);
  SetColours(console, kWindowBarColours);
  console.WriteText("Press any key to exit...");
  SetColours(console, kPlainPalette.text);
  console.WaitKey();
  RestoreScreen(run);
  console.SetCursor(run.SavedCursorRow, 1);
}

// The free space is asked of the directory itself: one drive letter can span
// several mounted file systems.
void FreeSpaceLine(Run& run, const PathParts& path) {
  const uint64_t free = DriveFreeBytes(run, DirectoryLocation(path));
  run.console.WriteText("   " + FormatThousands(std::to_string(free)) +
                        " bytes available on drive " + path.Drive);
  run.console.NewLine();
}

}  // namespace

// Builds the result from the right, putting each digit in front. With "1234567" a comma goes in
// after 7, 6, 5 and again after 4, 3, 2, giving "1,234,567". The test i > 1 keeps a comma from
// leading: "123" stays "123". Expects bare digits, since a sign would be counted as one.
std::string FormatThousands(std::string_view digits) {
  std::string out;
  size_t taken = 0;
  for (size_t i = digits.size(); i > 0; --i) {
    out.insert(out.begin(), digits[i - 1]);
    ++taken;
    if (taken % 3 == 0 && i > 1) out.insert(out.begin(), ',');
  }
  return out;
}

void ExitProgram(Run& run) {
  Console& console = run.console;
  const OptionSet& options = run.options;
  if (options.HelpRequested()) {
    if (!options.IsNoOutput()) {
      if (options.IsWindowLayout()) {
        WriteWindowHelp(run);
        ClosingPrompt(run);
      } else {
        WritePlainHelp(run);
      }
    }
  } else {
    if (options.IsWindowLayout()) ClosingPrompt(run);
    if (!options.IsNoOutput() && run.CopyStarted) {
      FreeSpaceLine(run, run.SourcePath);
      if (run.TargetPath.Drive != run.SourcePath.Drive) FreeSpaceLine(run, run.TargetPath);
    }
  }
  SetColours(console, kPlainPalette.text);
  console.NewLine();
  // A run that ended without an error but left listed files undone must not
  // look like a success to a script.
  // A dry run did nothing, and leaves nothing undone.
  // A folder of the tree that could not be read held files not done.
  const bool notDone = run.FilesNotDone() > 0 || !run.tree.unreadable.empty();
  if (run.ExitCode == 0 && notDone && !options.IsDryRun()) {
    run.ExitCode = kExitFilesNotDone;
  }
  throw ProgramEnd{run.ExitCode & 0xFF};
}

}  // namespace qv
