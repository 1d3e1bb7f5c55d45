// How much each step of a copy moves: on a fast drive a middling file goes
// in one step, a slow drive is copied block by block, and Escape is seen
// after each step either way: it ends the file being copied.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/counting_files.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

using Steps = std::vector<std::vector<size_t>>;  // bytes moved, file by file in copy order

// Copies at a speed on the run's virtual clock (bytes per second, one for
// each file in copy order, the last for the rest; 0 leaves the clock where
// it is) and writes down what each step moved.
class TimedDrive : public CountingFileServices {
 public:
  TimedDrive(qv::FileServices& real, QvRun& qv, std::vector<double> speeds, Steps& steps,
             std::function<void()> onStep)
      : CountingFileServices(real), steps_(steps) {
    copyWhole = true;
    afterCopy = [this, &qv, speeds, onStep](size_t, size_t moved) {
      steps_.back().push_back(moved);
      const double speed = speeds[std::min(steps_.size(), speeds.size()) - 1];
      if (speed > 0) qv.clock.Delay(static_cast<double>(moved) / speed);
      if (onStep) onStep();
    };
  }
  std::unique_ptr<qv::PendingFile> CreatePending(const std::string& name) override {
    steps_.emplace_back();
    return CountingFileServices::CreatePending(name);
  }

 private:
  Steps& steps_;
};

struct Copied {
  int exitCode;
  Steps steps;
  size_t filesAtTarget;
  std::string screen;
};

// Copies `count` files of `length` bytes from C: to D: over a timed drive.
// With `escapeInFile`, Escape is typed during the first step of that file
// (from 1, in copy order).
Copied CopyTimed(int count, size_t length, std::vector<double> speeds, size_t escapeInFile = 0) {
  QvRun qv;
  const fs::path src = qv.Drive('C') / "SRC";
  const fs::path dst = qv.Drive('D');
  for (int i = 0; i < count; ++i) WriteFile(src / ("f" + std::to_string(i)), Pattern(length, i));
  Copied copied{};
  auto onStep = [&] {
    if (copied.steps.size() == escapeInFile && copied.steps.back().size() == 1) {
      qv.keys.PressDuringCopy("\x1b");
    }
  };
  qv.wrapFiles = [&](qv::FileServices& real) {
    return std::make_unique<TimedDrive>(real, qv, speeds, copied.steps, onStep);
  };
  copied.exitCode = qv.Run({"C:\\SRC\\*.*", "D:\\", "/0"});
  copied.screen = qv.Text();
  for (const auto& entry : fs::directory_iterator(dst)) {
    EXPECT_EQ(fs::file_size(entry.path()), length) << entry.path();
    ++copied.filesAtTarget;
  }
  return copied;
}

std::vector<size_t> Times(int count, size_t step, std::vector<size_t> after = {}) {
  std::vector<size_t> steps(static_cast<size_t>(count), step);
  steps.insert(steps.end(), after.begin(), after.end());
  return steps;
}

constexpr size_t kBlock = 32256;
constexpr size_t k256K = 256 << 10;
constexpr double kDisk = 4e9;
constexpr double kDiskette = 50e3;

TEST(CopyPace, StepsLastAMomentAtTheSpeedThePassHasSeen) {
  const struct {
    const char* what;
    int count;
    size_t length;
    std::vector<double> speeds;
    Steps steps;
  } cases[] = {
      // Nothing timed: one block, then doubling steps on 64 KiB boundaries.
      {"a clock that does not move",
       2,
       k256K,
       {0},
       {{kBlock, 33280, 65536, 131072}, {kBlock, 33280, 65536, 131072}}},
      // The first file's first block is timed; from then on a file of
      // 256 KiB takes one step.
      {"a fast disk", 3, k256K, {kDisk}, {{kBlock, k256K - kBlock}, {k256K}, {k256K}}},
      {"a diskette",
       2,
       100000,
       {kDiskette},
       {{kBlock, kBlock, kBlock, 3232}, {kBlock, kBlock, kBlock, 3232}}},
      // 150 KB in 15 ms: steps of 128 KiB, the first after a block ending
      // on a boundary.
      {"a share of 10 MB/s",
       2,
       1 << 20,
       {10e6},
       {Times(1, kBlock, Times(1, 131072 - kBlock, Times(7, 131072))), Times(8, 131072)}},
      // One step goes at the old pace; after it, blocks again.
      {"a drive that slows down",
       4,
       k256K,
       {kDisk, kDisk, kDiskette},
       {{kBlock, k256K - kBlock}, {k256K}, {k256K}, Times(8, kBlock, {k256K - 8 * kBlock})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Copied copied = CopyTimed(c.count, c.length, c.speeds);
    EXPECT_EQ(copied.exitCode, 0) << copied.screen;
    EXPECT_EQ(copied.filesAtTarget, static_cast<size_t>(c.count));
    EXPECT_EQ(copied.steps, c.steps);
  }
}

TEST(CopyPace, EscapeIsSeenAfterEachStep) {
  constexpr size_t k12M = 12 << 20;
  const struct {
    const char* what;
    size_t length;
    double speed;
    int exitCode;
    size_t filesAtTarget;
    std::vector<size_t> stepsOfTheSecond;
  } cases[] = {
      // The file goes without its partial copy; the pass goes on.
      {"a slow drive stops after one block", 1 << 20, kDiskette, 5, 2, {kBlock}},
      {"a fast drive stops after its step", k12M, kDisk, 5, 2, {8 << 20}},
      // The one step of a file is its last: the copy stands, the Escape is
      // used up and the third file is copied too.
      {"Escape in the last step", k256K, kDisk, 0, 3, {k256K}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Copied copied = CopyTimed(3, c.length, {c.speed}, 2);
    EXPECT_EQ(copied.exitCode, c.exitCode) << copied.screen;
    EXPECT_EQ(copied.filesAtTarget, c.filesAtTarget);
    ASSERT_GE(copied.steps.size(), 2u);
    EXPECT_EQ(copied.steps[1], c.stepsOfTheSecond);
  }
}

// The steps ask for no more than the length the open found: a file that
// grows during its copy is copied as it was, though a step would reach on
// into what was added.
TEST(CopyPace, AFileThatGrowsIsCopiedAsItsOpenFoundIt) {
  constexpr size_t kLength = 1000000;  // its last step of 512 KiB would end past it
  QvRun qv;
  const fs::path source = qv.Drive('C') / "SRC" / "growing.dat";
  const fs::path target = qv.Drive('D') / "growing.dat";
  const std::string data = Pattern(kLength, 3);
  WriteFile(source, data);
  Steps steps;
  auto growOnce = [&] {
    if (steps.back().size() != 1) return;
    std::ofstream(source, std::ios::binary | std::ios::app) << Pattern(200000, 4);
  };
  qv.wrapFiles = [&](qv::FileServices& real) {
    return std::make_unique<TimedDrive>(real, qv, std::vector<double>{0}, steps, growOnce);
  };
  EXPECT_EQ(qv.Run({"C:\\SRC\\*.*", "D:\\", "/0"}), 0) << qv.Text();
  EXPECT_EQ(fs::file_size(source), kLength + 200000);
  EXPECT_EQ(fs::file_size(target), kLength);
  EXPECT_TRUE(ReadFile(target) == data);
}

}  // namespace
}  // namespace qvtest
