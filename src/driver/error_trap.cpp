#include "driver/error_trap.h"

#include "driver/exit_program.h"
#include "run/run.h"
#include "screen/message_line.h"

namespace qv {

std::string ErrorText(int number) {
  switch (number) {
    case 6:
      return "Overflow";
    case 7:
      return "Out of memory";
    case 14:
      return "Out of string space";
    case 15:
      return "String too long";
    case 51:
      return "Critical run-time error";
    case 53:
      return "File not found";
    case 58:
      return "File already exists";
    case 61:
      return "Disk full";
    case 64:
      return "Bad file name";
    case 67:
      return "Too many open files";
    case 68:
      return "Device unavailable";
    case 70:
      return "Permission denied";
    case 71:
      return "Disk not ready";
    case 72:
      return "Disk error";
    case 76:
      return "Path not found";
    case 111:
      return "Impossible error";
    case 201:
      return "Out of stack space";
    default:
      return "Unexpected error";
  }
}

void ErrorTrap(Run& run, int number) {
  ErrorTrap(run, number, {});
}

void ErrorTrap(Run& run, int number, const std::string& detail) {
  run.ExitCode = number;
  const std::string message = ErrorText(number);
  const bool plain = !run.options.IsWindowLayout() && !run.options.IsNoOutput();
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
