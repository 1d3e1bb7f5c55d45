#pragma once
// Keeps the terminal's own state so that every way out of the program gives it
// back: the normal end, exit() from anywhere, Ctrl-C, SIGTERM, SIGHUP and the
// crashes that can be caught. Ctrl-Z gives it back while the program is
// stopped and takes it again when the program goes on. The screen sink and the keyboard share one
// guard, which owns the saved terminal modes.
//
// Only one guard may be alive at a time: the signal handlers can reach only
// one saved state.

#include <string_view>

namespace qv {

class TerminalGuard {
 public:
  // `ttyFd` is the terminal whose modes the program changes. The guard
  // installs its signal handlers at once.
  explicit TerminalGuard(int ttyFd);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // Non-canonical input without echo; signals from the keys stay on, so
  // Ctrl-C still interrupts. False when the descriptor is not a terminal.
  // `outputFd`, when it is this terminal, is written by a caller that sends
  // carriage returns itself: its bytes then go out unprocessed (no CR added
  // before a line feed) for as long as the guard holds the terminal, also
  // after a later call without it.
  bool EnterRawMode(int outputFd = -1);

  // What an abnormal end writes to `outputFd` to give the screen back, for
  // the plain layout and for the window (alternate screen). At most
  // kEmergencyBytes - 1 bytes each.
  static constexpr size_t kEmergencyBytes = 2048;
  void SetEmergencyScreen(int outputFd, std::string_view plain, std::string_view window);
  void SetWindow(bool inWindow);

  // True once after the terminal was resized (or the program went on after
  // a stop, when everything must be drawn again).
  bool TakeResize();
  // True once after the program went on after Ctrl-Z.
  bool TakeResume();

  // The program gives the terminal back itself: modes restored, handlers
  // removed, nothing written later. Safe to call more than once.
  void Release();

 private:
  bool released_ = false;
};

}  // namespace qv
