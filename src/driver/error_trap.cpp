/*
 * Looks up the text for an error number, stores the number as the exit code, shows both, and hands
 * over to ExitProgram, which throws and so never comes back. The layout decides whether a detail
 * gets a line of its own.
 */
#include "driver/error_trap.h"

#include "driver/exit_program.h"
#include "platform/fs/dos_error.h"
#include "run/run.h"
#include "screen/message_line.h"

namespace qv {

namespace {

struct ErrorRow {
  int number;
  const char* text;
};

constexpr ErrorRow kErrorTexts[] = {
    {err::kOverflow, "Overflow"},
    {err::kOutOfMemory, "Out of memory"},
    {err::kOutOfStringSpace, "Out of string space"},
    {err::kStringTooLong, "String too long"},
    {err::kCriticalError, "Critical run-time error"},
    {err::kFileNotFound, "File not found"},
    {err::kFileExists, "File already exists"},
    {err::kDiskFull, "Disk full"},
    {err::kBadFileName, "Bad file name"},
    {err::kTooManyFiles, "Too many open files"},
    {err::kDeviceUnavailable, "Device unavailable"},
    {err::kPermissionDenied, "Permission denied"},
    {err::kDiskNotReady, "Disk not ready"},
    {err::kDiskError, "Disk error"},
    {err::kPathNotFound, "Path not found"},
    {err::kImpossible, "Impossible error"},
    {err::kOutOfStackSpace, "Out of stack space"},
};

}  // namespace

std::string ErrorText(int number) {
  for (const ErrorRow& row : kErrorTexts) {
    if (row.number == number) return row.text;
  }
  return "Unexpected error";
}

void ErrorTrap(Run& run, int number) {
  ErrorTrap(run, number, {});
}

void ErrorTrap(Run& run, int number, const std::string& detail) {
  // Set before ExitProgram runs, since that replaces only a code of 0 and takes the thrown code
  // from here.
  run.ExitCode = number;
  const std::string message = ErrorText(number);
  // False for a no-output run as well as for the window, so both take the single-message form when
  // there is a detail.
  const bool plain = !run.options.IsWindowLayout() && !run.options.IsNoOutput();
  // Leaves the line the cursor stands on, so the message does not continue a half-written one.
  if (plain) run.console.NewLine();
  const std::string numbered = message + " " + std::to_string(number);
  if (detail.empty()) {
    ShowMessage(run, numbered);
  } else if (plain) {
    ShowPathMessage(run, "", detail);
    run.console.NewLine();
    ShowMessage(run, numbered);
  } else {
    // The window has one message line.
    ShowPathMessage(run, "", detail, ": " + numbered);
  }
  ExitProgram(run);
}

}  // namespace qv
