// The bars while a copy is under way, read off the screen after every block
// of two files of the same size.

#include "screen/progress.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/file_facts.h"
#include "support/qv_run.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

constexpr const char* kDoneCell = "\u2593";  // ▓
constexpr size_t kFileBytes = size_t{4} << 20;
constexpr int kBarCells = 60;

struct Bar {
  int doneCells = 0;
  int percent = -1;
};

// The number a text starts with (after blanks), or -1.
int NumberIn(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[start]))) {
    return -1;
  }
  return std::stoi(text.substr(start));
}

// A bar of 60 cells from column 10 of `row`, then its percentage.
Bar ReadBar(const QvRun& qv, int row) {
  Bar bar;
  for (int column = 10; column < 10 + kBarCells; ++column) {
    if (qv.Cells(row, column, 1) == kDoneCell) ++bar.doneCells;
  }
  bar.percent = NumberIn(qv.Cells(row, 10 + kBarCells, 5));
  return bar;
}

struct Sample {
  bool second = false;  // while b.bin is copied
  int filePercent = -1;
  Bar total;
  Bar file;  // the window only
};

Sample Read(const QvRun& qv, bool window) {
  Sample sample;
  sample.second = qv.FindRow("b.bin") != 0;
  if (window) {
    sample.file = ReadBar(qv, 4);
    sample.filePercent = sample.file.percent;
    sample.total = ReadBar(qv, 5);
  } else {
    sample.total = ReadBar(qv, 1);
    const std::string line = qv.Row(qv.FindRow(sample.second ? "b.bin" : "a.bin"));
    sample.filePercent = NumberIn(line.substr(line.rfind(' ', line.size() - 2)));
  }
  return sample;
}

TEST(Progress, BarsPartWayThroughACopy) {
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "plain");
    QvRun qv;
    WriteFile(qv.Drive('C') / "a.bin", std::string(kFileBytes, 'a'));
    WriteFile(qv.Drive('C') / "b.bin", std::string(kFileBytes, 'b'));
    qv.Drive('D');
    std::vector<Sample> samples;
    for (int poll = 0; poll < 20; ++poll) {
      qv.keys.PressDuringCopy("", 0, [&] { samples.push_back(Read(qv, window)); });
    }
    qv.keys.Type(" ");  // the key the window waits for at the end
    ASSERT_EQ(qv.Run({window ? "/w" : "/k", "*.bin", "d:\\"}), 0) << qv.Text();
    int partWay = 0;
    for (const Sample& s : samples) {
      if (s.filePercent <= 0 || s.filePercent >= 100) continue;
      ++partWay;
      // One file of two: half its share, after the first file's half.
      const double expected = (s.second ? 50.0 : 0.0) + s.filePercent / 2.0;
      EXPECT_NEAR(s.total.percent, expected, 1.0) << s.filePercent;
      EXPECT_NEAR(s.total.doneCells, s.total.percent * kBarCells / 100.0, 1.0);
      if (window) {
        EXPECT_NEAR(s.file.doneCells, s.file.percent * kBarCells / 100.0, 1.0);
      }
    }
    EXPECT_GE(partWay, 4);  // blocks in the middle of both files were seen
  }
}

struct Counts {
  int copied = 0;
  int skipped = 0;
  int notDone = 0;
  bool operator==(const Counts&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << c.copied << " copied, " << c.skipped << " skipped, " << c.notDone << " not done";
  }
};

// The lines of the lowest summary on the screen (over several diskettes, the
// one shown last), a missing line counting 0.
Counts ReadSummary(const QvRun& qv) {
  const auto isCountLine = [&qv](int row) {
    return qv.Row(row).find(" file(s) ") != std::string::npos;
  };
  int last = qv::TextScreen::kRows;
  while (last > 0 && !isCountLine(last)) --last;
  Counts counts;
  for (int row = last; row > 0 && isCountLine(row); --row) {
    const std::string line = qv.Row(row);
    const int number = NumberIn(line);
    if (line.ends_with(" file(s) copied")) counts.copied = number;
    if (line.ends_with(" file(s) skipped")) counts.skipped = number;
    if (line.ends_with(" file(s) not done")) counts.notDone = number;
  }
  return counts;
}

// Each listed file is in one count of the summary: a file refused for lack of
// space is skipped (its line says why), and "not done" holds only the files
// in no other count.
TEST(Summary, EveryListedFileIsCountedOnce) {
  const struct {
    const char* what;
    std::vector<size_t> sizes;
    std::vector<std::string> args;
    std::string keys;
    Counts counts;
  } cases[] = {
      {"no space, no fitting", {900000, 900000}, {"c:\\data\\*.dat", "a:\\", "/y"}, "", {1, 1, 0}},
      {"fitting, Escape at the diskette prompt",
       {900000, 800000},
       {"c:\\data\\*.dat", "a:\\", "/f"},
       "\x1b",
       {1, 1, 0}},
      {"fitting drops a file too big for a diskette",
       {1500000, 1000},
       {"c:\\data\\*.dat", "a:\\", "/f"},
       "",
       {1, 0, 1}},
      {"a stop after the first file", {10, 10, 10}, {"c:\\data\\*.dat", "a:\\"}, "a", {1, 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QvRun qv;
    TmpfsMount floppy(qv.Drive('C') / "floppy", "size=1440k");
    QV_REQUIRE_MOUNT(floppy);
    qv.MapDrive('A', floppy.path());
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      const std::string name = "f" + std::to_string(i) + ".dat";
      WriteFile(qv.Drive('C') / "data" / name, std::string(c.sizes[i], 'x'));
      // The stop: the second file's target exists, and the answer is A.
      if (!c.keys.empty() && c.keys[0] == 'a' && i == 1) WriteFile(floppy.path() / name, "old");
    }
    qv.keys.Type(c.keys);
    EXPECT_EQ(qv.Run(c.args), 5) << qv.Text();
    EXPECT_EQ(ReadSummary(qv), c.counts) << qv.Text();
  }
}

TEST(Summary, TheWindowBarCountsEachFileOnce) {
  QvRun qv;
  TmpfsMount floppy(qv.Drive('C') / "floppy", "size=1440k");
  QV_REQUIRE_MOUNT(floppy);
  qv.MapDrive('A', floppy.path());
  for (const char* name : {"a.dat", "b.dat"}) {
    WriteFile(qv.Drive('C') / "data" / name, std::string(900000, 'x'));
  }
  std::string bar;
  qv.keys.Key(" ", [&] { bar = qv.Cells(22, 2, 77); });  // the closing prompt's key
  EXPECT_EQ(qv.Run({"c:\\data\\*.dat", "a:\\", "/y", "/w"}), 5);
  EXPECT_EQ(bar, " Ready               Copied:   1     Moved:   0     Skipped:   1             ");
}

// Over several diskettes each diskette's summary counts its own pass, and
// the last one counts the whole run: a file skipped by the user on the
// first diskette stays skipped, one refused there and copied on the second
// is only copied. Four files: a copied on the first diskette, b refused
// there and copied on the second, c refused on both, s's target on the
// first diskette kept (/S).
class SeveralDiskettes : public ::testing::Test {
 protected:
  void SetUp() override {
    floppy = std::make_unique<TmpfsMount>(qv.Drive('C') / "floppy", "size=1440k");
    qv.MapDrive('A', floppy->path());
    const std::pair<const char*, size_t> files[] = {
        {"a.dat", 900000}, {"b.dat", 800000}, {"c.dat", 700000}, {"s.dat", 1000}};
    for (const auto& [name, size] : files) {
      WriteFile(qv.Drive('C') / "data" / name, std::string(size, 'x'));
    }
    WriteFile(floppy->path() / "s.dat", "old");
  }
  // At the first prompt: what that diskette's summary says, then an empty
  // diskette in its place. Escape at the second prompt leaves c.
  void ScriptDiskettes(const std::function<void()>& atFirstPrompt) {
    qv.keys.Key(" ", [this, atFirstPrompt] {
      atFirstPrompt();
      floppy->Empty();
    });
    qv.keys.Escape();
  }
  int RunOnDiskettes(bool window) {
    std::vector<std::string> args = {"c:\\data\\*.dat", "a:\\", "/f", "/s"};
    if (window) args.emplace_back("/w");
    return qv.Run(args);
  }

  QvRun qv;
  std::unique_ptr<TmpfsMount> floppy;
};

TEST_F(SeveralDiskettes, TheLastSummaryCountsTheWholeRun) {
  QV_REQUIRE_MOUNT(*floppy);
  Counts first;
  ScriptDiskettes([&] { first = ReadSummary(qv); });
  EXPECT_EQ(RunOnDiskettes(false), 5) << qv.Text();  // c is not on a diskette
  EXPECT_EQ(first, (Counts{1, 3, 0})) << "the first diskette's own summary";
  EXPECT_EQ(ReadSummary(qv), (Counts{2, 2, 0})) << qv.Text();
}

TEST_F(SeveralDiskettes, TheLastWindowBarCountsTheWholeRun) {
  QV_REQUIRE_MOUNT(*floppy);
  std::string first;
  std::string last;
  ScriptDiskettes([&] { first = qv.Cells(22, 2, 77); });
  qv.keys.Key(" ", [&] { last = qv.Cells(22, 2, 77); });  // the closing prompt's key
  EXPECT_EQ(RunOnDiskettes(true), 5);
  EXPECT_EQ(first, " Ready               Copied:   1     Moved:   0     Skipped:   3             ");
  EXPECT_EQ(last, " Ready               Copied:   2     Moved:   0     Skipped:   2             ");
}

}  // namespace
}  // namespace qvtest
