// The ring must never answer "nothing to read" while something waits, nor
// when another process made the descriptor readable a moment ago.

#include "platform/hostfs/readiness_ring.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    close(ends[0]);
    close(ends[1]);
  }
  void Drain() const {
    char buffer[64];
    while (read(ends[0], buffer, sizeof buffer) > 0) {
    }
  }
};

void WriteFromAnotherProcess(int descriptor) {
  const pid_t child = fork();
  if (child == 0) _exit(write(descriptor, "x", 1) == 1 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(status, 0);
}

TEST(ReadinessRing, TellsOfEveryArrivalAndOfNothingElse) {
  Pipe p;
  ReadinessRing ring(p.ends[0]);
  if (ring.MayBeReadable()) GTEST_SKIP() << "no submission ring here: every answer is maybe";
  ASSERT_EQ(write(p.ends[1], "x", 1), 1);
  EXPECT_TRUE(ring.MayBeReadable());
  p.Drain();
  ring.Rearm();
  EXPECT_FALSE(ring.MayBeReadable());
  // Arrived between the read and the rearm: told at once.
  ASSERT_EQ(write(p.ends[1], "x", 1), 1);
  ring.Rearm();
  EXPECT_TRUE(ring.MayBeReadable());
  p.Drain();
  ring.Rearm();
  EXPECT_FALSE(ring.MayBeReadable());
  // Another process's write, as another program's rename of a folder.
  WriteFromAnotherProcess(p.ends[1]);
  EXPECT_TRUE(ring.MayBeReadable());
  p.Drain();
  ring.Rearm();
  EXPECT_FALSE(ring.MayBeReadable());
}

}  // namespace
}  // namespace qv
