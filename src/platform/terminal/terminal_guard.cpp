#include "platform/terminal/terminal_guard.h"

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/process/ending_signals.h"
#include "platform/terminal/write_all.h"

namespace qv {
namespace {

// The signals that end the program have their handler in
// process/ending_signals, which runs EmergencyRestore among its last words;
// they are blocked while the state changes.
constexpr size_t kSequenceBytes = TerminalGuard::kEmergencyBytes;

// The one piece of mutable global state: a signal handler can reach nothing
// else. Everything but the flags is written before the handlers are installed
// or while they are blocked, so a handler never sees a half-written field.
struct RestoreState {
  volatile sig_atomic_t armed = 0;     // a guard is alive and not released
  volatile sig_atomic_t inWindow = 0;  // which emergency sequence applies
  volatile sig_atomic_t resized = 0;   // SIGWINCH came
  volatile sig_atomic_t resumed = 0;   // the program went on after Ctrl-Z
  int ttyFd = -1;
  bool haveModes = false;
  termios savedModes{};
  bool haveRawModes = false;
  termios rawModes{};
  bool outputAsWritten = false;  // raw modes send the output bytes unchanged
  int outputFd = -1;
  char plain[kSequenceBytes] = {};
  size_t plainLength = 0;
  char window[kSequenceBytes] = {};
  size_t windowLength = 0;
  struct sigaction previousWinch = {};
  struct sigaction previousStop = {};
  struct sigaction previousContinue = {};
  bool atexitRegistered = false;
};

RestoreState g_restore;

// Gives the screen and the modes back as they were found. Async-signal-safe:
// only write(), poll() and tcsetattr(). A terminal that takes nothing more
// is not waited for: the program must end.
void GiveTerminalBack() {
  if (g_restore.outputFd >= 0) {
    if (g_restore.inWindow) {
      WriteAll(g_restore.outputFd, {g_restore.window, g_restore.windowLength}, 0);
    } else {
      WriteAll(g_restore.outputFd, {g_restore.plain, g_restore.plainLength}, 0);
    }
  }
  if (g_restore.haveModes) tcsetattr(g_restore.ttyFd, TCSANOW, &g_restore.savedModes);
}

// Once only: the program is ending.
void EmergencyRestore() {
  if (!g_restore.armed) return;
  g_restore.armed = 0;
  GiveTerminalBack();
}

void OnResize(int) {
  g_restore.resized = 1;
}

void OnStop(int);

// Ctrl-Z that the caller ignored (`trap '' TSTP`) stays ignored: a stop
// would then never be taken back.
void InstallStopHandler() {
  if (IgnoredByCaller(SIGTSTP)) return;
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &stop, nullptr);
}

// Ctrl-Z: the shell gets a sane terminal while the program is stopped (modes
// back, cursor shown, the normal screen), then the stop takes its course.
void OnStop(int) {
  const int savedErrno = errno;
  if (g_restore.armed) GiveTerminalBack();  // the program goes on later: stays armed
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops the process once this handler returns
  errno = savedErrno;
}

// Back from a stop: raw mode again, and the screen is drawn anew.
void OnContinue(int) {
  const int savedErrno = errno;
  if (g_restore.armed) {
    if (g_restore.haveRawModes) tcsetattr(g_restore.ttyFd, TCSANOW, &g_restore.rawModes);
    g_restore.resumed = 1;
    g_restore.resized = 1;
    InstallStopHandler();
  }
  errno = savedErrno;
}

void OnExit() {
  EmergencyRestore();
}

void InstallHandlers() {
  CatchEndingSignals();
  AddLastWords(EmergencyRestore);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;  // file operations elsewhere must not see EINTR
  sigaction(SIGWINCH, &resize, &g_restore.previousWinch);
  sigaction(SIGTSTP, nullptr, &g_restore.previousStop);
  sigaction(SIGCONT, nullptr, &g_restore.previousContinue);
  InstallStopHandler();
  struct sigaction resume {};
  resume.sa_handler = OnContinue;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &resume, nullptr);
}

void RemoveHandlers() {
  RemoveLastWords(EmergencyRestore);
  sigaction(SIGWINCH, &g_restore.previousWinch, nullptr);
  sigaction(SIGTSTP, &g_restore.previousStop, nullptr);
  sigaction(SIGCONT, &g_restore.previousContinue, nullptr);
}

// Runs `change` with the handlers' signals blocked, so they never see it half
// done.
template <typename Change>
void WithSignalsBlocked(Change change) {
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  AddEndingSignals(blocked);
  sigaddset(&blocked, SIGTSTP);
  sigaddset(&blocked, SIGCONT);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  change();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void CopySequence(std::string_view from, char* to, size_t& length) {
  length = std::min(from.size(), kSequenceBytes - 1);
  std::memcpy(to, from.data(), length);
}

}  // namespace

TerminalGuard::TerminalGuard(int ttyFd) {
  if (g_restore.armed) throw std::logic_error("a terminal guard is already active");
  g_restore.ttyFd = ttyFd;
  g_restore.haveModes = ttyFd >= 0 && tcgetattr(ttyFd, &g_restore.savedModes) == 0;
  g_restore.outputFd = -1;
  g_restore.plainLength = 0;
  g_restore.windowLength = 0;
  g_restore.inWindow = 0;
  g_restore.resized = 0;
  g_restore.resumed = 0;
  g_restore.haveRawModes = false;
  g_restore.outputAsWritten = false;
  if (!g_restore.atexitRegistered) {
    std::atexit(OnExit);  // a run that ends through exit() without Finish
    g_restore.atexitRegistered = true;
  }
  InstallHandlers();
  g_restore.armed = 1;
}

TerminalGuard::~TerminalGuard() {
  Release();
}

namespace {

bool SameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

}  // namespace

bool TerminalGuard::EnterRawMode(int outputFd) {
  if (!g_restore.haveModes) return false;
  if (outputFd >= 0 && SameTerminal(outputFd, g_restore.ttyFd)) g_restore.outputAsWritten = true;
  termios raw = g_restore.savedModes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);  // Ctrl-S must not freeze the screen
  // A writer that places every byte itself wants no output processing: with
  // it, the terminal driver turns each line feed into CR LF and hands each
  // piece of a frame between line feeds to the terminal on its own.
  if (g_restore.outputAsWritten) raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  WithSignalsBlocked([&raw] {
    g_restore.rawModes = raw;
    g_restore.haveRawModes = true;
  });
  return tcsetattr(g_restore.ttyFd, TCSANOW, &raw) == 0;
}

void TerminalGuard::SetEmergencyScreen(int outputFd, std::string_view plain,
                                       std::string_view window) {
  WithSignalsBlocked([&] {
    g_restore.outputFd = outputFd;
    CopySequence(plain, g_restore.plain, g_restore.plainLength);
    CopySequence(window, g_restore.window, g_restore.windowLength);
  });
}

void TerminalGuard::SetWindow(bool inWindow) {
  g_restore.inWindow = inWindow ? 1 : 0;
}

bool TerminalGuard::TakeResume() {
  if (!g_restore.resumed) return false;
  g_restore.resumed = 0;
  return true;
}

bool TerminalGuard::TakeResize() {
  if (!g_restore.resized) return false;
  g_restore.resized = 0;
  return true;
}

void TerminalGuard::Release() {
  if (released_) return;
  released_ = true;
  WithSignalsBlocked([] {
    g_restore.armed = 0;
    RemoveHandlers();
  });
  if (g_restore.haveModes) tcsetattr(g_restore.ttyFd, TCSADRAIN, &g_restore.savedModes);
  g_restore.haveModes = false;
}

}  // namespace qv
