// How much the screen costs a copy: pushes progress-bar updates through the
// screen model and the terminal renderer and prints updates per second and
// bytes sent per update. It prints figures only; it checks nothing.
//
//   render_bench [updates]

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/console/clock.h"
#include "platform/console/text_screen.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_renderer.h"
#include "platform/terminal/terminal_sink.h"
#include "platform/text/cp437.h"

namespace {

constexpr int kBarCells = 60;
constexpr int kBlocksPerFile = 100;

std::string Repeat(uint8_t code, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += qv::Cp437Char(code);
  return text;
}

// One bar of 60 cells at column 10 with its percentage, as the progress
// display draws it.
void DrawBar(qv::TextScreen& screen, int row, double fraction, int doneColor) {
  const int done = static_cast<int>(fraction * kBarCells);
  screen.SetCursor(row, 10);
  screen.SetColor(doneColor, 1);
  screen.WriteText(Repeat(178, done));
  screen.SetColor(4, 1);
  screen.WriteText(Repeat(177, kBarCells - done));
  screen.SetColor(15, 1);
  char percent[8];
  std::snprintf(percent, sizeof percent, " %3d %%", static_cast<int>(fraction * 100));
  screen.WriteText(percent);
}

// One block copied: the file bar on row 4, the total bar on row 5, and the
// total on row 1 as the plain layout has it.
void Update(qv::TextScreen& screen, long update, long updates) {
  const double file = static_cast<double>(update % kBlocksPerFile + 1) / kBlocksPerFile;
  const double total = static_cast<double>(update + 1) / static_cast<double>(updates);
  const int row = screen.CursorRow();
  const int column = screen.CursorColumn();
  DrawBar(screen, 4, file, 14);
  DrawBar(screen, 5, total, 10);
  DrawBar(screen, 1, total, 10);
  screen.SetCursor(row, column);
}

struct Figures {
  double seconds = 0;
  size_t bytes = 0;
};

void Print(const char* what, long updates, const Figures& figures) {
  const double count = static_cast<double>(updates);
  std::printf("%-42s %9.0f updates/s %6.2f us/update %8.2f bytes/update %10zu bytes\n", what,
              count / figures.seconds, figures.seconds * 1e6 / count,
              static_cast<double>(figures.bytes) / count, figures.bytes);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every update rendered and written to `fd`: the renderer's own cost.
Figures EveryUpdate(int fd, long updates) {
  qv::TextScreen screen;
  qv::TerminalState state = qv::TerminalState::Blank();
  Figures figures;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < updates; ++i) {
    Update(screen, i, updates);
    const qv::CursorState cursor{screen.CursorRow(), screen.CursorColumn(), false};
    const std::string bytes = qv::RenderFrame(state, screen.Cells(), cursor, qv::RenderOptions{});
    figures.bytes += bytes.size();
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) < 0) break;
  }
  figures.seconds = Seconds(start);
  return figures;
}

// A pseudo-terminal of 80 x 25 whose output a thread reads and counts, as a
// terminal emulator would.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(master_, TIOCSWINSZ, &size);
    reader_ = std::thread([this] { Drain(); });
  }
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  size_t Received() const { return received_; }
  // Waits until the reader has taken everything written so far.
  void Settle() const {
    int pending = 0;
    while (ioctl(slave_, TIOCOUTQ, &pending) == 0 && pending > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

 private:
  void Drain() {
    char buffer[65536];
    while (!stop_) {
      pollfd watch{master_, POLLIN, 0};
      if (poll(&watch, 1, 10) <= 0) continue;
      const ssize_t count = read(master_, buffer, sizeof buffer);
      if (count > 0) received_ += static_cast<size_t>(count);
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> received_{0};
  std::thread reader_;
};

// The real thing: the model tells the terminal sink, which redraws at most
// 30 times a second. The bytes include leaving the window at the end.
Figures ThroughTheSink(Pty& pty, long updates) {
  qv::SystemClock clock;
  qv::TerminalSink::Setup setup;
  setup.outputFd = pty.slave();
  auto sink = std::make_unique<qv::TerminalSink>(setup, clock,
                                                 std::make_shared<qv::TerminalGuard>(pty.slave()));
  qv::TextScreen screen(sink.get());
  // In the window every row may be drawn; in the plain layout started on the
  // bottom row, rows 1-24 would still show the shell's text.
  sink->EnterWindow(screen);
  const size_t before = pty.Received();
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < updates; ++i) Update(screen, i, updates);
  sink->Finish(screen);
  Figures figures;
  figures.seconds = Seconds(start);
  pty.Settle();
  figures.bytes = pty.Received() - before;
  screen.SetSink(nullptr);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const long updates = argc > 1 ? std::atol(argv[1]) : 100'000;
  if (updates <= 0) return 2;
  std::printf("%ld progress updates (file bar, total bar, plain total bar)\n", updates);

  {
    qv::TextScreen screen;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < updates; ++i) Update(screen, i, updates);
    Print("model only, nothing shown", updates, Figures{Seconds(start), 0});
  }
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Print("model + renderer, every update, /dev/null", updates, EveryUpdate(null, updates));
  close(null);

  Pty pty;
  if (!pty.ok()) {
    std::printf("no pseudo-terminal: the terminal figures are left out\n");
    return 0;
  }
  const size_t before = pty.Received();
  Figures everyUpdate = EveryUpdate(pty.slave(), updates);
  pty.Settle();
  everyUpdate.bytes = pty.Received() - before;
  Print("model + renderer, every update, pty", updates, everyUpdate);
  Print("model + terminal sink (30 redraws/s), pty", updates, ThroughTheSink(pty, updates));
  return 0;
}
