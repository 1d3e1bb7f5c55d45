#include "platform/hostfs/lasting_close.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace qv {

namespace {

void CloseBoth(int first, int second) {
  if (first >= 0) close(first);
  if (second >= 0) close(second);
}

// Closes every descriptor but `low` and `high` (low < high; low may be -1).
// Only calls that are safe after fork.
void CloseAllBut(int low, int high) {
  unsigned next = 0;
  for (const int keep : {low, high}) {
    if (keep < 0) continue;
    const auto kept = static_cast<unsigned>(keep);
    if (kept > next) close_range(next, kept - 1, 0);
    next = kept + 1;
  }
  close_range(next, ~0U, 0);
}

}  // namespace

void CloseWithoutWaitingForWatches(int first, int second) {
  const int low = std::min(first, second);
  const int high = std::max(first, second);
  if (high < 0) return;
  // Blocked before the child exists, so that none of the program's signal
  // handlers can ever run in it; a Ctrl-C meant for the program leaves it
  // to finish its closes.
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
    CloseAllBut(low, high);
    CloseBoth(first, second);
    _exit(0);
  }
  // With a child holding them, these closes are only ours and return at once.
  CloseBoth(first, second);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace qv
