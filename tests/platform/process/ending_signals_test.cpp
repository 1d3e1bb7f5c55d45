// The ending signals in a child process: the last words run and the status
// still names the signal; a signal the caller ignored stays ignored.

#include "platform/process/ending_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/hostfs/posix_pending_file.h"
#include "platform/process/signal_cleanup.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child; its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(EndingSignals, AHiddenTemporaryGoesBeforeTheSignalEndsTheProgram) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    qvtest::TempDir dir;
    const int status = InChild([&] {
      CatchEndingSignals();
      AddLastWords(RemoveTemporariesNow);
      PosixPendingFile file(OpenFolder(dir.str()), "copy.dat", PosixPendingFile::Told(),
                            PosixPendingFile::Kind::Named);
      if (file.TemporaryName().empty() || !fs::exists(dir / file.TemporaryName())) _exit(3);
      raise(signalNumber);
      _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "the temporary was left";
  }
}

TEST(EndingSignals, ASignalIgnoredAtStartStaysIgnored) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) {
    SCOPED_TRACE(signalNumber);
    const int status = InChild([&] {
      signal(signalNumber, SIG_IGN);
      CatchEndingSignals();
      if (!IgnoredByCaller(signalNumber)) _exit(3);
      raise(signalNumber);
      _exit(7);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
  }
}

}  // namespace
}  // namespace qv
