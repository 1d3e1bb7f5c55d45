#include "platform/terminal/host_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/terminal/stream_keyboard.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminal_sink.h"
#include "platform/terminal/transcript_sink.h"

namespace qv {
namespace {

// Closes the descriptor it holds when it goes out of scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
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
  return open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

std::unique_ptr<TerminalSink> OpenTerminalSink(int inputFd, int outputFd, bool noColor,
                                               Clock& clock,
                                               const std::shared_ptr<TerminalGuard>& guard) {
  TerminalSink::Setup setup;
  setup.outputFd = outputFd;
  setup.color = !noColor;
  if (isatty(inputFd)) {
    setup.replyFd = inputFd;
    return std::make_unique<TerminalSink>(setup, clock, guard);
  }
  const OwnedFd reply(OpenReplyFd(outputFd));
  setup.replyFd = reply.get();
  return std::make_unique<TerminalSink>(setup, clock, guard);
}

}  // namespace

bool NoColorRequested(const char* value) {
  return value != nullptr && value[0] != '\0';
}

HostIo OpenHostIo(int inputFd, int outputFd, bool noColor, Clock& clock) {
  const bool inputIsTty = isatty(inputFd) != 0;
  const bool outputIsTty = isatty(outputFd) != 0;
  std::shared_ptr<TerminalGuard> guard;
  if (inputIsTty || outputIsTty) {
    guard = std::make_shared<TerminalGuard>(inputIsTty ? inputFd : outputFd);
  }
  HostIo io;
  TerminalSink* terminal = nullptr;
  if (outputIsTty) {
    auto sink = OpenTerminalSink(inputFd, outputFd, noColor, clock, guard);
    terminal = sink.get();
    io.startRow = sink->StartRow();
    io.sink = std::move(sink);
  } else {
    io.sink = std::make_unique<TranscriptSink>(outputFd);
  }
  if (inputIsTty) {
    auto keyboard = std::make_unique<TerminalKeyboard>(inputFd, guard);
    // A resized terminal is redrawn even while the program waits for a key.
    if (terminal) keyboard->SetWakeHandler([terminal] { terminal->Wake(); });
    io.keyboard = std::move(keyboard);
  } else {
    io.keyboard = std::make_unique<StreamKeyboard>(inputFd);
  }
  return io;
}

}  // namespace qv
