/*
 * Runs a short list of registered callbacks when a terminating signal arrives, then lets that
 * signal end the process in the default way. One handler serves every caught signal and reads the
 * same global state that registration rewrites. Installation also notes which signals were ignored
 * at that moment, and later questions about that are answered from the note instead of the live
 * action.
 */
#include "platform/process/ending_signals.h"

#include <signal.h>

#include <cerrno>

namespace qv {
namespace {

constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                  SIGSEGV, SIGBUS,  SIGABRT, SIGFPE,  SIGILL};
constexpr int kMostWords = 4;

// Mutable global state, as a signal handler can reach nothing else. The
// list is changed with the signals blocked.
struct EndingState {
  bool installed = false;
  sigset_t ignored{};
  void (*volatile words[kMostWords])() = {};
  volatile sig_atomic_t count = 0;
};

EndingState g_ending;

void OnEndingSignal(int signalNumber) {
  const int savedErrno = errno;
  for (int i = g_ending.count; i-- > 0;) {
    if (g_ending.words[i]) g_ending.words[i]();
  }
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);  // delivered with the default action once we return
  errno = savedErrno;
}

// The old mask is put back, not simply cleared, so signals the caller already held stay held.
template <typename Change>
void WithEndingSignalsBlocked(Change change) {
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  AddEndingSignals(blocked);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  change();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void AddEndingSignals(sigset_t& set) {
  for (int signalNumber : kEndingSignals) sigaddset(&set, signalNumber);
}

void CatchEndingSignals() {
  if (g_ending.installed) return;
  g_ending.installed = true;
  sigemptyset(&g_ending.ignored);
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  // With all of them masked, a second ending signal cannot interrupt the handler and start the
  // callbacks again.
  AddEndingSignals(action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signalNumber : kEndingSignals) {
    struct sigaction old {};
    sigaction(signalNumber, nullptr, &old);
    if (old.sa_handler == SIG_IGN) {
      sigaddset(&g_ending.ignored, signalNumber);
      continue;
    }
    sigaction(signalNumber, &action, nullptr);
  }
  // Ctrl-Z is the terminal's to handle; whether the caller ignored it is
  // kept all the same.
  struct sigaction stop {};
  if (sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler == SIG_IGN) {
    sigaddset(&g_ending.ignored, SIGTSTP);
  }
}

void AddLastWords(void (*words)()) {
  WithEndingSignalsBlocked([words] {
    for (int i = 0; i < g_ending.count; ++i) {
      if (g_ending.words[i] == words) return;
    }
    if (g_ending.count >= kMostWords) return;
    g_ending.words[g_ending.count] = words;
    g_ending.count = g_ending.count + 1;
  });
}

void RemoveLastWords(void (*words)()) {
  WithEndingSignalsBlocked([words] {
    // Removing B from A, B, C writes A and C to slots 0 and 1 and sets the count to 2; the order
    // is kept, and the stale slot 2 is no longer read.
    int kept = 0;
    for (int i = 0; i < g_ending.count; ++i) {
      if (g_ending.words[i] != words) g_ending.words[kept++] = g_ending.words[i];
    }
    g_ending.count = kept;
  });
}

bool IgnoredByCaller(int signalNumber) {
  // Signals outside the recorded set, such as SIGUSR1, answer false here even if ignored.
  if (g_ending.installed) return sigismember(&g_ending.ignored, signalNumber) == 1;
  struct sigaction old {};
  return sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace qv
