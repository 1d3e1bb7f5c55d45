// The window layout, cell for cell.

#include <gtest/gtest.h>

#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Rows 1 to 7 of the window before anything is listed. The last entry is a blank list row, reused
// below for rows 7 to 21 and to prove that a list row was cleared. The owner row comes to 80
// cells: 19 up to the end of the name, 60 blanks and the border.
const std::vector<std::string> kEmptyWindow = {
    "┌──────────────┤ Quorvatelix V1.5 made by Kelderwickplumsteads ├───────────────┐",
    "│ Owner : Test User" + std::string(60, ' ') + "│",
    "├──────────────────────────────────────────────────────────────────────────────┤",
    "│ File :                                                                       │",
    "│ Total:                                                                       │",
    "├──────────────────────────────────────────────────────────────────────────┬───┤",
    "│                                                                          │   │",
};

// Colours: 'f' frame 7 on 1, 't' title and status 0 on 7, 'o' owner 15 on 1.
uint8_t Expected(char kind) {
  // The high half of the byte is the background and the low half the foreground: 7 on 1 gives
  // 0x17. An unlisted kind gets the frame's colour.
  switch (kind) {
    case 't':
      return 0x70;
    case 'o':
      return 0x1F;
    default:
      return 0x17;
  }
}

TEST(Window, FrameIsDrawnCellForCell) {
  QvRun qv;
  // The checks run inside the key callback because the window is still up while the program waits;
  // once Run returns, the earlier screen has replaced it.
  qv.keys.Key(" ", [&qv] {
    for (size_t row = 0; row < kEmptyWindow.size(); ++row) {
      EXPECT_EQ(qv.Screen().RowText(static_cast<int>(row) + 1), kEmptyWindow[row]) << row + 1;
    }
    for (int row = 7; row <= 21; ++row) EXPECT_EQ(qv.Screen().RowText(row), kEmptyWindow[6]);
    EXPECT_EQ(qv.Screen().RowText(22),
              "├──────────────────────────────────────────────────────────────────────────┴───┤");
    EXPECT_EQ(qv.Screen().RowText(24),
              "└──────────────────────────────────────────────────────────────────────────────┘");
    EXPECT_EQ(qv.Row(25), "Press any key to exit...");
    for (int column = 1; column <= 80; ++column) {
      // The title with its blank on either side is 47 cells, columns 17 to 63; the brackets at 16
      // and 64 keep the frame's colour.
      const char kind = column >= 17 && column <= 63 ? 't' : 'f';
      EXPECT_EQ(qv.Attribute(1, column), Expected(kind)) << column;
      EXPECT_EQ(qv.Attribute(25, column), Expected('t')) << column;
    }
    // Column 9 is the colon of the label and column 11 the first letter of the name: the colour
    // changes between them.
    EXPECT_EQ(qv.Attribute(2, 11), Expected('o'));
    EXPECT_EQ(qv.Attribute(2, 9), Expected('f'));
    // The message of the run stands on row 23 in light red on blue.
    EXPECT_EQ(qv.Cells(23, 3, 19), "qv : No files found");
    EXPECT_EQ(qv.Attribute(23, 3), 0x1C);
  });
  qv.Drive('D');
  EXPECT_EQ(qv.Run({"/w", "nothing.*", "d:\\"}), 0);
  EXPECT_EQ(qv.sink.windowsEntered, 1);
  EXPECT_EQ(qv.sink.windowsLeft, 1);
  // The earlier screen is back and output goes on below it.
  EXPECT_EQ(qv.Row(1), "Quorvatelix V1.5 made by Kelderwickplumsteads.");
  EXPECT_EQ(qv.Row(3), "");
  EXPECT_EQ(qv.Screen().CursorRow(), 4);
}

TEST(Window, ListRowsCycleAndTheSummaryBarCoversRow22) {
  QvRun qv;
  const fs::path src = qv.Drive('C') / "in";
  // Two digits in the name keep name order and number order the same. File n lands on row 7 + (n -
  // 1) % 15, so file 16 overwrites row 7 and file 4 stays on row 10.
  for (int i = 1; i <= 17; ++i) {
    WriteFile(src / ("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt"),
              Pattern(static_cast<size_t>(i) * 3000, static_cast<unsigned>(i)));
  }
  qv.Drive('D');
  qv.keys.Key(" ", [&qv] {
    // Files 16 and 17 went to rows 7 and 8; row 9 below the last is empty.
    EXPECT_EQ(qv.Cells(7, 1, 15), "│ C:\\IN\\f16.txt");
    EXPECT_EQ(qv.Cells(8, 1, 15), "│ C:\\IN\\f17.txt");
    EXPECT_EQ(qv.Screen().RowText(9), kEmptyWindow[6]);
    EXPECT_EQ(qv.Cells(10, 1, 15), "│ C:\\IN\\f04.txt");
    EXPECT_EQ(qv.Cells(10, 22, 14), " -> D:\\f04.txt");
    // At gives the raw code page 437 byte, where Cells gives UTF-8 text. Column 78 is the middle
    // of the three cells right of the divider.
    EXPECT_EQ(qv.Screen().At(7, 78).character, 251);  // √
    EXPECT_EQ(qv.Attribute(7, 78), 0x1F);
    // The summary runs from column 2 to 78 and so hides the junction at column 76; the last two
    // cells of the rule remain.
    EXPECT_EQ(qv.Cells(22, 1, 80),
              "├ Ready               Copied:  17     Moved:   0     Skipped:   0             ─┤");
    EXPECT_EQ(qv.Attribute(22, 2), 0x70);
    // Both bars full: the total bar in light green, 100 in white.
    EXPECT_EQ(qv.Screen().At(5, 10).character, 178);
    EXPECT_EQ(qv.Attribute(5, 10), 0x1A);
    EXPECT_EQ(qv.Cells(5, 1, 9), "│ Total: ");
    EXPECT_EQ(qv.Cells(5, 70, 6), "  100%");
    EXPECT_EQ(qv.Attribute(5, 72), 0x1F);
    EXPECT_EQ(qv.Attribute(4, 10), 0x1E);
    EXPECT_EQ(qv.Cells(23, 2, 8), " Copied ");
    EXPECT_EQ(qv.Attribute(23, 3), 0x1F);
  });
  EXPECT_EQ(qv.Run({"c:\\in\\*.txt", "d:\\", "/w", "/v"}), 0);
  EXPECT_NE(qv.FindRow("bytes available on drive C:"), 0);
  EXPECT_NE(qv.FindRow("bytes available on drive D:"), 0);
}

TEST(Window, HelpIsWrittenInsideTheWindow) {
  QvRun qv;
  qv.keys.Key("x", [&qv] {
    EXPECT_EQ(qv.Cells(7, 1, 44), "│  Usage:  qv  <source> [<target>] [options]");
    EXPECT_EQ(qv.Cells(12, 1, 50), "│   /V   Verify                          /M   Move");
    EXPECT_EQ(qv.Screen().RowText(8), kEmptyWindow[6]);
    EXPECT_EQ(qv.Attribute(7, 4), 0x17);
  });
  EXPECT_EQ(qv.Run({"/?", "/w"}), 0);
  // No key left over proves that the callback above, with its checks, was run.
  EXPECT_EQ(qv.keys.Left(), 0u);
}

TEST(Window, SilentWindowRunStillWaitsAtTheEnd) {
  QvRun qv;
  WriteFile(qv.Drive('C') / "a.txt", "a");
  qv.Drive('D');
  EXPECT_EQ(qv.Run({"a.txt", "d:", "/w", "/0"}), 0);
  EXPECT_EQ(qv.keys.Waits(), 1);
  EXPECT_EQ(ReadFile(qv.Drive('D') / "a.txt"), "a");
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST(ErrorTrapScreens, MessageInEachLayoutAndNoneWhenSilent) {
  const struct {
    std::vector<std::string> extra;
    // Row 0 means that no message is expected; the silent run must then not ask for a key either,
    // as the callback would look for the text.
    int row, column;
    uint8_t attribute;
  } cases[] = {{{}, 4, 1, 0x0C}, {{"/w"}, 23, 3, 0x1C}, {{"/0"}, 0, 0, 0}};
  for (const auto& c : cases) {
    QvRun qv;
    qv.keys.Key(" ", [&qv, &c] {
      EXPECT_EQ(qv.Cells(c.row, c.column, 26), "qv : Device unavailable 68");
      EXPECT_EQ(qv.Attribute(c.row, c.column), c.attribute);
    });
    std::vector<std::string> args = {"q:*.*", "c:\\"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(qv.Run(args), 68);
    // The plain layout leaves its message on the screen after the run, so it is checked here too,
    // whether or not a key was read.
    if (c.row == 4) {
      EXPECT_EQ(qv.Row(c.row), "qv : Device unavailable 68");
      EXPECT_EQ(qv.Attribute(c.row, c.column), c.attribute);
    }
    if (c.row == 0) {
      EXPECT_EQ(qv.FindRow("68"), 0);
    }
  }
}

}  // namespace
}  // namespace qvtest
