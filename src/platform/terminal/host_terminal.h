#pragma once
// Picks how the program meets its user: a terminal renderer or a plain
// transcript for the screen, a raw-mode terminal or a stream for the keys.

#include <memory>
#include <string>
#include <string_view>

#include "platform/console/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen_sink.h"
#include "platform/text/char_width.h"

namespace qv {

struct HostIo {
  std::unique_ptr<ScreenSink> sink;
  std::unique_ptr<Keyboard> keyboard;
  // The model row where output starts (on a terminal, the row the shell left
  // the cursor on; else 1). The program sets its output position there first.
  int startRow = 1;
  // The screen of the plain layout: a terminal's own width (80 for output
  // that is not a terminal), and whether its cells show Unicode (a UTF-8
  // terminal, or a transcript, which is UTF-8) or code page 437 only.
  int columns = 80;
  CellSet cells = CellSet::Unicode;
};

// True when the value of NO_COLOR (empty when it is not set) asks for no
// colours: any value but the empty one does.
bool NoColorRequested(std::string_view value);

// What the user's environment says about their terminal.
struct TerminalSettings {
  bool noColor = false;
  // TERM; empty when unset.
  std::string term = "xterm";
  // The character set of the user's locale, as nl_langinfo(CODESET) names it.
  std::string charset = "UTF-8";
  // Starts the line told when the terminal is too small ("qv").
  std::string programName = "qv";
};

// The smallest terminal the screen is drawn on; a smaller one gets the plain
// transcript, as does a terminal that cannot place its cursor (TERM=dumb or
// no TERM).
inline constexpr int kMinimumWidth = 80;
inline constexpr int kMinimumHeight = 24;

// The width of the plain layout on a terminal `terminalWidth` columns wide:
// all of it, within what the screen model holds.
int PlainColumns(int terminalWidth);

// The line written before the transcript on a terminal too small for the
// screen; empty when `width` x `height` is large enough.
std::string TooSmallNotice(const std::string& programName, int width, int height);

// Two descriptors open on one file (one device and inode): `2>&1`, or both
// streams sent to one file.
bool SameOpenFile(int a, int b);

HostIo OpenHostIo(int inputFd, int outputFd, const TerminalSettings& settings, Clock& clock);

}  // namespace qv
