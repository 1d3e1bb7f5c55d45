// A tiny program on the real console, driven by the tmux tests: it writes a
// few coloured lines, echoes the codes of the keys it gets, and on request
// opens the window, crashes or ends.
//
//   q  end normally        w  open the window until the next key
//   a  abort()             s  raise SIGSEGV

#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/terminal/host_terminal.h"

namespace {

std::string KeyCodes(const std::string& key) {
  std::string text;
  for (char c : key) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
    text += hex;
  }
  return text;
}

void ShowWindow(qv::Console& console) {
  const std::vector<uint8_t> saved = console.SaveCells();
  const int savedRow = console.CursorRow();
  console.EnterWindow();
  console.SetColor(7, 1);
  console.ClearScreen();
  console.WriteText("┌" + std::string(78, ' ') + "┐");
  console.SetCursor(3, 3);
  console.SetColor(14, 1);
  console.WriteText("► window ▓▓▒▒");
  console.SetCursor(25, 1);
  console.SetColor(0, 7);
  console.WriteText("Press any key to exit...");
  console.SetColor(7, 0);
  console.WaitKey();
  console.RestoreCells(saved);
  console.SetCursor(savedRow, 1);
  console.LeaveWindow();
}

}  // namespace

int main() {
  qv::SystemClock clock;
  qv::TerminalSettings terminal;
  const char* noColor = std::getenv("NO_COLOR");
  terminal.noColor = qv::NoColorRequested(noColor ? noColor : "");
  qv::HostIo io = qv::OpenHostIo(0, 1, terminal, clock);
  qv::Console console(*io.sink, *io.keyboard, clock);
  console.SetCursor(io.startRow, 1);
  console.SetColor(14, 1);
  console.WriteText("►▓▒│ demo");
  console.SetColor(12, 0);
  console.WriteText(" light red");
  console.SetColor(7, 0);
  console.NewLine();
  for (;;) {
    console.WriteText("key? ");
    const std::string key = console.WaitKey();
    console.WriteText("got " + KeyCodes(key));
    console.NewLine();
    if (key == "q" || console.InputEnded()) break;
    if (key == "w") ShowWindow(console);
    if (key == "a") std::abort();
    if (key == "s") raise(SIGSEGV);
  }
  console.WriteText("bye");
  console.NewLine();
  console.Finish();
  return 0;
}
