#include "platform/hostfs/lasting_close.h"

#include <signal.h>
#include <unistd.h>

namespace qv {

void CloseWithoutWaitingForWatches(int descriptor) {
  // Blocked before the child exists, so that none of the program's signal
  // handlers can ever run in it; a Ctrl-C meant for the program leaves it
  // to finish its one close.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t child = fork();
  if (child == 0) {
    // Only calls that are safe after fork. Every other descriptor (the
    // standard streams, pipes a caller waits on, held folders) goes first,
    // and the working directory leaves the program's file systems, so that
    // nothing a caller does after the program ended (reading to the end of
    // its output, unmounting its drives) meets this child.
    if (chdir("/") != 0) _exit(1);
    if (descriptor > 0) close_range(0, static_cast<unsigned>(descriptor) - 1, 0);
    close_range(static_cast<unsigned>(descriptor) + 1, ~0U, 0);
    close(descriptor);
    _exit(0);
  }
  // With a child holding it, this close is only ours and returns at once.
  close(descriptor);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace qv
