// SIGKILL at random moments of a move across file systems, many times over:
// each file must afterwards be whole in the source or in the target. A
// second run then finishes the move.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "reliability/fault_support.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool LongRun() {
  const char* value = getenv("QV_LONG_TESTS");
  return value && std::string(value) == "1";
}

uint64_t SeedFromEnvironment() {
  const char* value = getenv("QV_SEED");
  return value && *value ? std::strtoull(value, nullptr, 10) : std::random_device{}();
}

struct SourceFile {
  std::string name;
  std::string contents;
};

// A few hundred files, most small, some large enough that a kill often lands
// in the middle of one.
std::vector<SourceFile> MakeFileSet(std::mt19937_64& random) {
  std::vector<SourceFile> files;
  for (unsigned i = 0; i < 300; ++i) {
    size_t size = random() % 16000;
    if (i % 25 == 7) size = 150000 + random() % 600000;
    if (i % 40 == 3) size = 0;
    files.push_back({"f" + std::to_string(1000 + i) + (i % 3 ? ".dat" : ".TXT"),
                     Pattern(size, static_cast<unsigned>(random()))});
  }
  return files;
}

void WriteFileSet(const fs::path& dir, const std::vector<SourceFile>& files) {
  for (const SourceFile& file : files) WriteFile(dir / file.name, file.contents);
}

bool Whole(const fs::path& path, const SourceFile& file) {
  std::error_code error;
  return fs::file_size(path, error) == file.contents.size() && !error &&
         ReadFile(path) == file.contents;
}

class KillDuringMove : public ::testing::Test {
 protected:
  void SetUp() override {
    from = std::make_unique<TmpfsMount>(root / "from", "size=64m");
    to = std::make_unique<TmpfsMount>(root / "to", "size=64m");
    if (!from->Available()) GTEST_SKIP() << "needs tmpfs mounts: " << from->Reason();
    fs::create_directories(from->path() / "src");
    drives = "C=" + from->path().string() + ";D=" + to->path().string();
  }
  void TearDown() override {
    to.reset();
    from.reset();
  }

  void Reset(const std::vector<SourceFile>& files) {
    to->Empty();
    fs::remove_all(from->path() / "src");
    fs::create_directories(from->path() / "src");
    WriteFileSet(from->path() / "src", files);
  }

  // Runs the move to its end; the wait status.
  int MoveAll(const char* policy) {
    return WaitFor(StartQv({"C:\\src\\*.*", "d:\\", "/m", policy, "/0"}, drives, from->path()));
  }

  TempDir root;
  std::unique_ptr<TmpfsMount> from, to;
  std::string drives;
};

TEST_F(KillDuringMove, EveryFileStaysWholeInTheSourceOrTheTarget) {
  const uint64_t seed = SeedFromEnvironment();
  SCOPED_TRACE("QV_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  const std::vector<SourceFile> files = MakeFileSet(random);
  const fs::path src = from->path() / "src";

  // An undisturbed run, to learn how long a move takes.
  Reset(files);
  const auto start = Clock::now();
  const int status = MoveAll("/k");
  const auto duration = Clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  for (const SourceFile& file : files)
    ASSERT_TRUE(Whole(to->path() / file.name, file)) << file.name;
  const auto micros = std::max<int64_t>(
      1000, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());

  const int kills = LongRun() ? 300 : 30;
  int landed = 0;   // kills that struck before the run ended by itself
  int partial = 0;  // partial copies found beside their whole source
  for (int round = 0; round < kills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round + 1));
    Reset(files);
    const ChildRun child =
        StartQv({"C:\\src\\*.*", "d:\\", "/m", "/k", "/0"}, drives, from->path());
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % micros));
    kill(child.pid, SIGKILL);
    const int killed = WaitFor(child);
    if (WIFSIGNALED(killed)) ++landed;

    for (const SourceFile& file : files) {
      const bool inSource = fs::exists(src / file.name);
      if (inSource && fs::exists(to->path() / file.name) && !Whole(to->path() / file.name, file)) {
        ++partial;
      }
      // The source is never damaged, and a file gone from the source is
      // whole in the target.
      if (inSource) {
        ASSERT_TRUE(Whole(src / file.name, file)) << file.name << " damaged in the source";
      } else {
        ASSERT_TRUE(Whole(to->path() / file.name, file)) << file.name << " lost";
      }
    }

    // Running again, replacing what the kill left half done, finishes it.
    const int again = MoveAll("/k");
    ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << "status " << again;
    for (const SourceFile& file : files) {
      ASSERT_TRUE(Whole(to->path() / file.name, file)) << file.name;
      ASSERT_FALSE(fs::exists(src / file.name)) << file.name;
    }
  }
  std::cout << "[ kills    ] " << kills << " tried, " << landed << " during the run, " << partial
            << " partial copies left beside a whole source (move of " << micros / 1000
            << " ms, QV_SEED=" << seed << ")\n";
  EXPECT_GT(landed, kills / 2) << "most kills should strike while the move runs";
}

}  // namespace
}  // namespace qvtest
