// qv: the program on a Linux host. Wires the real terminal, keyboard, clock,
// file and process services to one run.

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "driver/main_flow.h"
#include "platform/console/console.h"
#include "platform/hostfs/drive_map.h"
#include "platform/hostfs/drive_services.h"
#include "platform/process/ending_signals.h"
#include "platform/process/posix_process_services.h"
#include "platform/process/signal_cleanup.h"
#include "platform/terminal/host_terminal.h"

namespace {

// A standard stream closed at start would be taken by the first descriptor
// the program opens (a folder the file services hold, for instance), and
// the keyboard would read from it. Each closed one is opened on /dev/null, so a
// closed input ends at once, like any input that is not a terminal.
void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

namespace {

// The character set of the user's locale. The program itself keeps the "C"
// locale, so nothing else it does changes with the user's settings.
std::string LocaleCharset() {
  std::string charset = "ANSI_X3.4-1968";
  if (setlocale(LC_CTYPE, "")) charset = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, "C");
  return charset;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  // Ctrl-C, SIGTERM or SIGHUP in the middle of a copy, or a reader of the
  // output that went away (qv ... | head): the copy's hidden temporary goes
  // before the signal ends the program, as it ends any tool in a pipe.
  qv::CatchEndingSignals();
  qv::AddLastWords(qv::RemoveTemporariesNow);
  qv::PosixProcessServices process(argc, argv, environ);
  char* cwd = getcwd(nullptr, 0);
  const std::string workingDirectory = cwd ? std::string(cwd) : std::string("/");
  free(cwd);
  qv::ParsedDrives drives = qv::ParseDriveMappings(process.GetEnv("QV_DRIVES"), workingDirectory);
  const std::unique_ptr<qv::FileServices> files =
      qv::OpenFileServices(drives.drives, workingDirectory);

  qv::TerminalSettings terminal;
  terminal.noColor = qv::NoColorRequested(process.GetEnv("NO_COLOR"));
  terminal.term = process.GetEnv("TERM");
  terminal.charset = LocaleCharset();
  terminal.programName = FileNameOf(process.ProgramPath());
  qv::SystemClock clock;
  qv::HostIo io = qv::OpenHostIo(STDIN_FILENO, STDOUT_FILENO, terminal, clock);
  qv::Console console(*io.sink, *io.keyboard, clock, io.columns, io.cells);
  console.SetCursor(io.startRow, 1);
  qv::Platform platform{console, *files, process, drives.badEntries};
  return qv::RunProgram(platform);
}
