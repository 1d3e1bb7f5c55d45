#include "platform/terminal/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "support/pty_pair.h"

namespace {

using namespace std::chrono_literals;

// Numbered pieces, so a byte lost, doubled or out of place shows.
std::string Frames(size_t bytes) {
  std::string text;
  for (int number = 0; text.size() < bytes; ++number)
    text += "frame " + std::to_string(number) + ";";
  return text;
}

// A pseudo-terminal that passes bytes as they are (no CR added).
class TerminalOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty_.slave(), 0);
    termios modes{};
    tcgetattr(pty_.slave(), &modes);
    cfmakeraw(&modes);
    tcsetattr(pty_.slave(), TCSANOW, &modes);
  }
  // What the terminal shows until `total` bytes came, or 10 s passed.
  std::string Read(size_t total) const {
    std::string text;
    char buffer[8192];
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (text.size() < total && std::chrono::steady_clock::now() < deadline) {
      pollfd watch{pty_.master(), POLLIN, 0};
      if (poll(&watch, 1, 50) <= 0) continue;
      const ssize_t count = read(pty_.master(), buffer, sizeof buffer);
      if (count > 0) text.append(buffer, static_cast<size_t>(count));
    }
    return text;
  }
  // Runs `write`; true when it returned within `wait` while the terminal
  // read nothing. It is let finish either way.
  bool ReturnsWithin(std::chrono::milliseconds wait, std::function<void()> write,
                     std::string& readMeanwhile) {
    auto done = std::async(std::launch::async, std::move(write));
    const bool returned = done.wait_for(wait) == std::future_status::ready;
    while (done.wait_for(0s) != std::future_status::ready) readMeanwhile += pty_.Sent();
    return returned;
  }

  qvtest::PtyPair pty_;
};

// A terminal that takes its time (a multiplexer parsing a frame) holds the
// writer up only for what it takes at once; the rest goes out later, in
// order, and the shell's description of the terminal stays blocking.
TEST_F(TerminalOutputTest, ASlowTerminalDoesNotHoldTheWriterUp) {
  qv::TerminalOutput output(pty_.slave(), true);
  const std::string frames = Frames(40 * 1024);
  std::string shown;
  const bool returned = ReturnsWithin(
      5s,
      [&] {
        for (size_t at = 0; at < frames.size(); at += 10'000)
          output.Write(frames.substr(at, 10'000));
      },
      shown);
  EXPECT_TRUE(returned) << "a write waited for the terminal";
  EXPECT_EQ(fcntl(pty_.slave(), F_GETFL) & O_NONBLOCK, 0);
  if (returned) {
    EXPECT_TRUE(output.Waiting());
  }

  // The terminal catches up: a push hands over what it takes, the flush the rest.
  shown += pty_.Sent();
  output.Push();
  auto reader = std::async(std::launch::async, [&] { return Read(frames.size() - shown.size()); });
  output.Flush();
  EXPECT_FALSE(output.Waiting());
  shown += reader.get();
  EXPECT_EQ(shown, frames);
}

// What may wait is bounded: past it a write waits for the terminal, as a
// plain write does.
TEST_F(TerminalOutputTest, PastItsLimitAWriteWaits) {
  qv::TerminalOutput output(pty_.slave(), true);
  const std::string frames = Frames(qv::TerminalOutput::kMostWaiting + 64 * 1024);
  std::string shown;
  EXPECT_FALSE(ReturnsWithin(
      300ms, [&] { output.Write(frames); }, shown));
  EXPECT_FALSE(output.Waiting());
  shown += pty_.Sent();
  EXPECT_EQ(shown, frames);
}

// A terminal that went away takes nothing more: the writer goes on without
// it instead of waiting.
TEST_F(TerminalOutputTest, AHungUpTerminalIsNotWaitedFor) {
  qv::TerminalOutput output(pty_.slave(), true);
  output.Write(Frames(40 * 1024));  // more than the terminal holds
  pty_.HangUp();
  std::string unused;
  EXPECT_TRUE(ReturnsWithin(
      5s,
      [&] {
        output.Write("after");
        output.Flush();
      },
      unused));
  EXPECT_TRUE(output.Broken());
}

}  // namespace
