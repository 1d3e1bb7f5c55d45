#pragma once
// One run of the program: its platform and every value the run carries from
// start-up to exit.

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_list.h"
#include "files/path_parts.h"
#include "options/option_set.h"
#include "platform/fs/dos_error.h"
#include "platform/platform.h"

namespace qv {

// Thrown by ExitProgram to end the run with its exit code.
struct ProgramEnd {
  int code;
};

struct CopyCounters {
  int64_t CopiedCount = 0;
  int64_t MovedCount = 0;
  int64_t SkippedCount = 0;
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

  // Resolved paths and the file list.
  PathParts SourcePath;
  PathParts TargetPath;
  FileList list;

  // Copy loop.
  CopyCounters counters;
  int64_t BytesDone = 0;
  int CurrentRow = 1;

  // The screen as it was before the window was drawn.
  std::vector<uint8_t> SavedScreen;
  int SavedCursorRow = 1;
};

}  // namespace qv
