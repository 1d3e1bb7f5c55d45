#pragma once
// Picks how the program meets its user: a terminal renderer or a plain
// transcript for the screen, a raw-mode terminal or a stream for the keys.

#include <memory>

#include "platform/console/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen_sink.h"

namespace qv {

struct HostIo {
  std::unique_ptr<ScreenSink> sink;
  std::unique_ptr<Keyboard> keyboard;
  // The model row where output starts (on a terminal, the row the shell left
  // the cursor on; else 1). The program sets its output position there first.
  int startRow = 1;
};

// True when NO_COLOR holds a value that asks for no colours (set, not empty).
bool NoColorRequested(const char* value);

HostIo OpenHostIo(int inputFd, int outputFd, bool noColor, Clock& clock);

}  // namespace qv
