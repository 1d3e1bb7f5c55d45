#include "platform/terminal/host_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/console/text_screen.h"
#include "platform/terminal/stream_keyboard.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminal_sink.h"
#include "platform/terminal/transcript_sink.h"
#include "platform/terminal/write_all.h"

namespace qv {
namespace {

// Closes the descriptor it holds when it goes out of scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    // A failed open leaves -1 here, which must not be passed to close.
    if (fd_ >= 0) close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The terminal's answer to a query comes on its input side. When standard
// input is not that terminal, the terminal is opened once more to read it.
int OpenReplyFd(int outputFd) {
  const char* name = ttyname(outputFd);
  if (!name) return -1;
  // O_NOCTTY keeps this open from giving the process a controlling terminal, and O_CLOEXEC keeps
  // the descriptor out of programs it starts.
  return open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

std::unique_ptr<TerminalSink> OpenTerminalSink(int inputFd, int outputFd,
                                               const TerminalSettings& settings, int columns,
                                               Clock& clock,
                                               const std::shared_ptr<TerminalGuard>& guard) {
  TerminalSink::Setup setup;
  setup.outputFd = outputFd;
  setup.columns = columns;
  setup.color = !settings.noColor;
  setup.glyphs = GlyphTable::ForCharset(settings.charset);
  setup.writeBehind = true;
  setup.programName = settings.programName;
  if (isatty(inputFd)) {
    setup.replyFd = inputFd;
    return std::make_unique<TerminalSink>(setup, clock, guard);
  }
  const OwnedFd reply(OpenReplyFd(outputFd));
  setup.replyFd = reply.get();
  return std::make_unique<TerminalSink>(setup, clock, guard);
}

// A terminal that cannot place its cursor: only lines make sense there.
bool CannotPlaceCursor(const std::string& term) {
  return term.empty() || term == "dumb";
}

bool ReadTerminalSize(int fd, int& width, int& height) {
  winsize size{};
  // A terminal that does not know its size may report 0, which counts as a failure. On failure
  // `width` and `height` keep the caller's values.
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  width = size.ws_col;
  height = size.ws_row;
  return true;
}

}  // namespace

std::string TooSmallNotice(const std::string& programName, int width, int height) {
  if (width >= kMinimumWidth && height >= kMinimumHeight) return {};
  std::string notice = programName + ": the terminal is " + std::to_string(width) + " x " +
                       std::to_string(height) + ", smaller than " + std::to_string(kMinimumWidth) +
                       " x " + std::to_string(kMinimumHeight) + ": writing plain lines";
  // Like the lines that follow it, it does not pass the terminal's edge.
  for (size_t start = 0; notice.size() - start > static_cast<size_t>(width);) {
    const size_t blank = notice.rfind(' ', start + static_cast<size_t>(width));
    if (blank == std::string::npos || blank <= start) break;
    notice[blank] = '\n';
    start = blank + 1;
  }
  return notice + "\n";
}

bool SameOpenFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int PlainColumns(int terminalWidth) {
  return std::clamp(terminalWidth, TextScreen::kFewestColumns, TextScreen::kMostColumns);
}

bool NoColorRequested(std::string_view value) {
  // Only emptiness counts, so even "0" turns colours off.
  return !value.empty();
}

HostIo OpenHostIo(int inputFd, int outputFd, const TerminalSettings& settings, Clock& clock) {
  const bool inputIsTty = isatty(inputFd) != 0;
  const bool outputIsTty = isatty(outputFd) != 0;
  bool drawScreen = outputIsTty;
  GlyphTable lineGlyphs = GlyphTable::Utf8();
  HostIo io;
  if (outputIsTty) {
    // Lines on a terminal are read in its character set.
    lineGlyphs = GlyphTable::ForCharset(settings.charset);
    if (!IsUtf8Charset(settings.charset)) io.cells = CellSet::Cp437;
    int width = kMinimumWidth;
    int height = kMinimumHeight;
    const bool sized = ReadTerminalSize(outputFd, width, height);
    // Lines use the terminal's width, and never pass its edge.
    if (sized) io.columns = PlainColumns(width);
    const std::string notice = sized ? TooSmallNotice(settings.programName, width, height) : "";
    if (CannotPlaceCursor(settings.term)) {
      drawScreen = false;
      lineGlyphs = lineGlyphs.WithPlainFrames();
    } else if (!notice.empty()) {
      drawScreen = false;
      WriteAll(outputFd, notice, 0);
    }
  }
  std::shared_ptr<TerminalGuard> guard;
  if (inputIsTty || outputIsTty) {
    guard = std::make_shared<TerminalGuard>(inputIsTty ? inputFd : outputFd);
  }
  TerminalSink* terminal = nullptr;
  if (drawScreen) {
    auto sink = OpenTerminalSink(inputFd, outputFd, settings, io.columns, clock, guard);
    terminal = sink.get();
    io.startRow = sink->StartRow();
    io.sink = std::move(sink);
  } else {
    // A log (output that is not a terminal) names each file in full.
    auto transcript =
        std::make_unique<TranscriptSink>(outputFd, std::move(lineGlyphs), !outputIsTty);
    // A script that keeps only the errors still gets every message, and one
    // file that takes both streams gets each message once.
    if (!outputIsTty && !SameOpenFile(outputFd, STDERR_FILENO)) {
      transcript->CopyMessagesTo(STDERR_FILENO);
    }
    io.sink = std::move(transcript);
  }
  if (inputIsTty) {
    auto keyboard = std::make_unique<TerminalKeyboard>(inputFd, guard, clock);
    // A resized terminal is redrawn even while the program waits for a key.
    if (terminal) keyboard->SetWakeHandler([terminal] { terminal->Wake(); });
    io.keyboard = std::move(keyboard);
  } else {
    io.keyboard = std::make_unique<StreamKeyboard>(inputFd);
  }
  return io;
}

}  // namespace qv
