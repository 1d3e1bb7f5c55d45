// qv: the program on a Linux host. Wires the real terminal, keyboard, clock,
// file and process services to one run.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "driver/main_flow.h"
#include "platform/console/console.h"
#include "platform/hostfs/drive_map.h"
#include "platform/hostfs/drive_services.h"
#include "platform/process/posix_process_services.h"
#include "platform/terminal/host_terminal.h"

namespace {

// A standard stream closed at start would be taken by the first descriptor
// the program opens (the inotify one, for instance), and the keyboard would
// read its events as keys. Each closed one is opened on /dev/null, so a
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

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  // A reader that goes away (qv ... | head) must not end a copy half done:
  // the output just stops.
  signal(SIGPIPE, SIG_IGN);
  qv::PosixProcessServices process(argc, argv, environ);
  char* cwd = getcwd(nullptr, 0);
  const std::string workingDirectory = cwd ? std::string(cwd) : std::string("/");
  free(cwd);
  qv::ParsedDrives drives = qv::ParseDriveMappings(process.GetEnv("QV_DRIVES"), workingDirectory);
  const std::unique_ptr<qv::FileServices> files =
      qv::OpenFileServices(drives.drives, workingDirectory);

  const std::string noColor = process.GetEnv("NO_COLOR");
  qv::SystemClock clock;
  qv::HostIo io = qv::OpenHostIo(STDIN_FILENO, STDOUT_FILENO, !noColor.empty(), clock);
  qv::Console console(*io.sink, *io.keyboard, clock);
  console.SetCursor(io.startRow, 1);
  qv::Platform platform{console, *files, process, drives.badEntries};
  return qv::RunProgram(platform);
}
