// The program on real terminals of other sizes than 80 x 25, on dumb
// terminals and in a locale without UTF-8: what the user sees while the run
// waits at a question, and what stays in the scrollback.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "platform/terminal/host_terminal.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class TerminalSize : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) WriteFile(dir.path() / "src" / name, name);
    WriteFile(dir.path() / "dst" / "c.dat", "old");  // the question comes at c.dat
  }
  // Fills the terminal with the shell's lines, then starts qv; true once it
  // waits at the question about c.dat.
  bool StartAtQuestion(const TmuxPane& pane, const std::string& options = "") const {
    pane.Type("for i in $(seq 1 30); do echo shell-line-$i; done; " + Command(options));
    pane.Press("Enter");
    return pane.WaitFor(options.find("/k") != std::string::npos ? "Press any key" : "exists!");
  }
  std::string Command(const std::string& options) const {
    const std::string root = dir.path().string();
    return "cd " + ShellQuote(root + "/src") + " && QV_DRIVES='C=" + root + "/src;A=" + root +
           "/dst' " + QV_BINARY + " '*.dat' a: " + options + "; echo RUN-DONE-$?";
  }
  TempDir dir;
};

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Lines of `text` that begin with `start` and end with `end`.
int CountLines(const std::string& text, const std::string& start, const std::string& end = "") {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    const bool ends =
        line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
    count += line.rfind(start, 0) == 0 && ends ? 1 : 0;
  }
  return count;
}

// At 80 x 24 (the default of many terminals), 80 x 25 and 200 x 50: the total
// bar on the top row and the question in view; afterwards every line of the
// run once in the scrollback, the shell's lines kept.
TEST_F(TerminalSize, BarQuestionAndScrollbackAtEachSize) {
  for (const auto& [width, height] : {std::pair{80, 24}, std::pair{80, 25}, std::pair{200, 50}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    fs::remove(dir.path() / "dst" / "a.dat");
    fs::remove(dir.path() / "dst" / "b.dat");
    TmuxPane pane(width, height);
    ASSERT_TRUE(StartAtQuestion(pane)) << pane.Text();
    const std::string screen = pane.Text();
    // The bar tops the run's rows: the terminal's top row, or on a tall
    // terminal the row below the shell's last line.
    const std::string above = height > 25 ? "shell-line-30\n" : "";
    const std::string barRow = FirstLine(screen.substr(screen.find(above) + above.size()));
    EXPECT_NE(barRow.find("%"), std::string::npos) << screen;
    EXPECT_NE(screen.find("c.dat exists! (R)eplace"), std::string::npos) << screen;
    pane.Type("s");
    ASSERT_TRUE(pane.WaitFor("RUN-DONE-0")) << pane.Text();
    const std::string all = pane.Tmux("capture-pane -p -S -200");
    for (const char* line : {"Quorvatelix V1.5 made by", "C:\\a.dat", "C:\\b.dat", "C:\\c.dat",
                             "      2 file(s) copied"}) {
      EXPECT_EQ(CountLines(all, line), 1) << line << "\n" << all;
    }
    for (const char* line : {"shell-line-1", "shell-line-30"}) {
      EXPECT_EQ(CountLines(all, line, line), 1) << line << "\n" << all;
    }
    EXPECT_EQ(all.find("%"), std::string::npos) << all;  // no bar left in the log
  }
}

// After "clear" a tall terminal starts the run at its top, not 25 rows up
// from the bottom.
TEST_F(TerminalSize, TallTerminalStartsWhereTheCursorIs) {
  TmuxPane pane(200, 50);
  pane.Type("clear; " + Command("/k"));
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("RUN-DONE-0")) << pane.Text();
  EXPECT_EQ(FirstLine(pane.Text()), "Quorvatelix V1.5 made by Kelderwickplumsteads.")
      << pane.Text();
}

TEST_F(TerminalSize, WindowOnTwentyFourRowsShowsItsClosingPrompt) {
  TmuxPane pane(80, 24);
  // /K asks nothing: the run waits at its closing prompt.
  ASSERT_TRUE(StartAtQuestion(pane, "/w /k")) << pane.Text();
  EXPECT_NE(pane.Text().find("Ready"), std::string::npos) << pane.Text();
  pane.Type("x");
  EXPECT_TRUE(pane.WaitFor("RUN-DONE-0")) << pane.Text();
}

// Too small, or a terminal that cannot place its cursor: plain lines, no
// colours, no frame glyphs.
TEST_F(TerminalSize, SmallOrDumbTerminalsGetPlainLines) {
  const struct {
    int width, height;
    const char* environment;
    const char* notice;
  } cases[] = {
      {60, 20, "", "qv: the terminal is 60 x 20, smaller than 80 x 24"},
      {80, 25, "TERM=dumb", nullptr},
      {80, 25, "-u TERM", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    TmuxPane pane(c.width, c.height, c.environment);
    pane.Type("clear; " + Command("/w /k"));
    pane.Press("Enter");
    ASSERT_TRUE(pane.WaitFor("Press any key to exit...")) << pane.Text();
    pane.Type("x");
    ASSERT_TRUE(pane.WaitFor("RUN-DONE-0")) << pane.Text();
    const std::string text = pane.Tmux("capture-pane -p -J -S -100");
    if (c.notice) {
      EXPECT_NE(text.find(c.notice), std::string::npos) << text;
    }
    EXPECT_EQ(pane.Flag("alternate_on"), "0");
    const std::string styled = pane.Tmux("capture-pane -p -e -S -100");
    EXPECT_EQ(styled.find("\x1b["), std::string::npos) << styled;
    if (c.notice == nullptr) {  // no frame glyphs on a dumb terminal
      EXPECT_NE(text.find("+---"), std::string::npos) << text;
      EXPECT_EQ(text.find("\u2500"), std::string::npos) << text;
    }
  }
}

// A locale without UTF-8: the window is drawn in ASCII stand-ins.
TEST_F(TerminalSize, LocaleWithoutUtf8GetsStandIns) {
  TmuxPane pane(80, 25);
  pane.Type("clear; export LC_ALL=C; " + Command("/w /k"));
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("Press any key to exit...")) << pane.Text();
  const std::string screen = pane.Text();
  EXPECT_EQ(FirstLine(screen).substr(0, 2), "+-") << screen;
  EXPECT_NE(screen.find("| Total: ####"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\u2500"), std::string::npos) << screen;
  pane.Type("x");
  EXPECT_TRUE(pane.WaitFor("RUN-DONE-0")) << pane.Text();
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The notice of a small terminal is broken between words where it would
// pass the terminal's edge.
TEST(TooSmallNotice, FitsTheTerminal) {
  const std::string whole =
      "qv: the terminal is 60 x 20, smaller than 80 x 24: writing plain lines";
  for (const int width : {20, 40, 60, 79}) {
    std::string notice = qv::TooSmallNotice("qv", width, 20);
    ASSERT_FALSE(notice.empty());
    ASSERT_EQ(notice.back(), '\n');
    notice.pop_back();
    std::istringstream lines(notice);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), static_cast<size_t>(width)) << line;
    }
    std::replace(notice.begin(), notice.end(), '\n', ' ');
    std::string expected = whole;
    expected.replace(expected.find("60"), 2, std::to_string(width));
    EXPECT_EQ(notice, expected);
  }
  EXPECT_EQ(qv::TooSmallNotice("qv", 80, 24), "");
}

}  // namespace
}  // namespace qvtest
