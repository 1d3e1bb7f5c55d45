#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/stream_keyboard.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_keyboard.h"
#include "support/fakes.h"
#include "support/pty_pair.h"

namespace {

// Both ends of a pipe, closed at the end of the test.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    CloseWriteEnd();
    close(fds[0]);
  }
  void Write(const std::string& bytes) const {
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriteEnd() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

TEST(StreamKeyboard, ChecksWithoutWaitingSeeNoKey) {
  Pipe input;
  input.Write("y");
  qv::StreamKeyboard keyboard(input.fds[0]);
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.WaitKey(), "y");
}

TEST(StreamKeyboard, EndOfInputIsEscapeFromThenOn) {
  Pipe input;
  input.Write("yb\x1b[B\n");
  input.CloseWriteEnd();
  qv::StreamKeyboard keyboard(input.fds[0]);
  EXPECT_EQ(keyboard.WaitKey(), "y");
  EXPECT_EQ(keyboard.WaitKey(), "b");
  EXPECT_EQ(keyboard.WaitKey(), qv::ExtendedKey(80));
  EXPECT_EQ(keyboard.WaitKey(), "\r");
  EXPECT_FALSE(keyboard.InputEnded());
  EXPECT_EQ(keyboard.WaitKey(), "\x1b");
  EXPECT_TRUE(keyboard.InputEnded());
  EXPECT_EQ(keyboard.WaitKey(), "\x1b");
}

TEST(StreamKeyboard, EscapeAtTheVeryEndIsTheEscapeKey) {
  Pipe input;
  input.Write("\x1b");
  input.CloseWriteEnd();
  qv::StreamKeyboard keyboard(input.fds[0]);
  EXPECT_EQ(keyboard.WaitKey(), "\x1b");
  EXPECT_FALSE(keyboard.InputEnded());  // that Escape was typed
  EXPECT_EQ(keyboard.WaitKey(), "\x1b");
  EXPECT_TRUE(keyboard.InputEnded());
}

// No Alt key types into a pipe: "printf '\033f'" answers Escape, then F;
// the keys a terminal sends as sequences are still joined.
TEST(StreamKeyboard, EscapeBeforeALetterIsTwoKeys) {
  Pipe input;
  input.Write(
      "\x1b"
      "f"
      "\x1b[A"
      "\x1bOP"
      "\x1b"
      "\x1b"
      "y");
  input.CloseWriteEnd();
  qv::StreamKeyboard keyboard(input.fds[0]);
  for (const std::string& key :
       {std::string("\x1b"), std::string("f"), qv::ExtendedKey(72), qv::ExtendedKey(59),
        std::string("\x1b"), std::string("\x1b"), std::string("y")}) {
    EXPECT_EQ(keyboard.WaitKey(), key);
  }
  EXPECT_FALSE(keyboard.InputEnded());
}

TEST(TerminalKeyboard, RawModeWhileAliveModesBackAfterwards) {
  qvtest::PtyPair pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    auto guard = std::make_shared<qv::TerminalGuard>(pty.slave());
    qv::SystemClock clock;
    qv::TerminalKeyboard keyboard(pty.slave(), guard, clock);
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave(), &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));
    EXPECT_TRUE(raw.c_lflag & ISIG);  // Ctrl-C still interrupts
    // Lines printed beside the keyboard (no drawn screen) still get their
    // carriage returns from the terminal driver.
    EXPECT_EQ(raw.c_oflag, before.c_oflag);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// The times this thread has gone to sleep in the kernel.
long SleepsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

TEST(TerminalKeyboard, ReadKeyNeverWaits) {
  qvtest::PtyPair pty;
  auto guard = std::make_shared<qv::TerminalGuard>(pty.slave());
  qvtest::VirtualClock clock;
  qv::TerminalKeyboard keyboard(pty.slave(), guard, clock);
  // Each read asks the terminal (the clock has moved past the time an
  // answer of nothing stands). A read that waited for a key, however
  // briefly, would sleep every time; asking does not sleep at all.
  constexpr int kReads = 100;
  const long sleepsBefore = SleepsOfThisThread();
  int empty = 0;
  for (int read = 0; read < kReads; ++read) {
    empty += keyboard.ReadKey().empty() ? 1 : 0;
    clock.Delay(0.002);
  }
  EXPECT_LT(SleepsOfThisThread() - sleepsBefore, kReads / 2);
  EXPECT_EQ(empty, kReads);
  pty.Type("a\x1b[21~\r");
  EXPECT_EQ(keyboard.WaitKey(), "a");
  EXPECT_EQ(keyboard.ReadKey(), qv::ExtendedKey(68));
  EXPECT_EQ(keyboard.ReadKey(), "\r");
  EXPECT_EQ(keyboard.ReadKey(), "");
}

// Bytes are waiting on `fd` (they may take a moment through the terminal).
bool Waiting(int fd) {
  pollfd watch{fd, POLLIN, 0};
  return poll(&watch, 1, 2000) == 1;
}

TEST(TerminalKeyboard, NothingWaitingStandsForAMillisecond) {
  qvtest::PtyPair pty;
  auto guard = std::make_shared<qv::TerminalGuard>(pty.slave());
  qvtest::VirtualClock clock;
  qv::TerminalKeyboard keyboard(pty.slave(), guard, clock);
  EXPECT_EQ(keyboard.ReadKey(), "");
  pty.Type("ab");
  ASSERT_TRUE(Waiting(pty.slave()));
  EXPECT_EQ(keyboard.ReadKey(), "");  // the terminal was asked a moment ago
  clock.Delay(0.0009);
  EXPECT_EQ(keyboard.ReadKey(), "");
  clock.Delay(0.0002);
  EXPECT_EQ(keyboard.ReadKey(), "a");
  EXPECT_EQ(keyboard.ReadKey(), "b");  // read with the first: no waiting for the clock
  EXPECT_EQ(keyboard.ReadKey(), "");
  // A wait goes to the terminal at once, and after it the terminal is
  // asked again at once.
  pty.Type("c");
  EXPECT_EQ(keyboard.WaitKey(), "c");
  pty.Type("d");
  ASSERT_TRUE(Waiting(pty.slave()));
  EXPECT_EQ(keyboard.ReadKey(), "d");
}

TEST(TerminalKeyboard, LoneEscapeIsToldFromASequence) {
  qvtest::PtyPair pty;
  auto guard = std::make_shared<qv::TerminalGuard>(pty.slave());
  qv::SystemClock clock;
  qv::TerminalKeyboard keyboard(pty.slave(), guard, clock);
  pty.Type("\x1b");
  EXPECT_EQ(keyboard.WaitKey(), "\x1b");
  pty.Type("\x1bOP");
  EXPECT_EQ(keyboard.WaitKey(), qv::ExtendedKey(59));
}

TEST(TerminalKeyboard, HangupEndsTheInput) {
  qvtest::PtyPair pty;
  auto guard = std::make_shared<qv::TerminalGuard>(pty.slave());
  qv::SystemClock clock;
  qv::TerminalKeyboard keyboard(pty.slave(), guard, clock);
  pty.HangUp();
  EXPECT_EQ(keyboard.WaitKey(), "\x1b");
  EXPECT_TRUE(keyboard.InputEnded());
}

}  // namespace
