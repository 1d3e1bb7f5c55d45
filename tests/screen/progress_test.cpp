// The bars while a copy is under way, read off the screen after every block
// of two files of the same size.

#include "screen/progress.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/file_facts.h"
#include "support/qv_run.h"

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

}  // namespace
}  // namespace qvtest
