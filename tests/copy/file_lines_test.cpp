// File lines with long names and deep folders, in the plain layout, the
// window and the transcript: one line per file that never passes its edge,
// the arrow and the result at one column on every line, every name's start
// and extension shown; with DOS names and short folders the cells of today.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/text/cp437.h"
#include "support/qv_run.h"
#include "support/run_binary.h"
#include "support/tmux_pane.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

constexpr char kFrame = '\xb3';  // │

// Folders of `characters` characters below the root ("FOLDER_01\..."),
// spelled in capitals as the screen shows them.
std::string Folders(int characters) {
  std::string folders;
  for (int i = 1; i * 10 <= characters; ++i) {
    folders += "FOLDER_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\\";
  }
  return folders;
}

// A name of `length` characters starting with `start`, ending in ".jpg".
std::string Name(const std::string& start, size_t length) {
  std::string base = start + "_photo_of_the_day_at_the_beach";
  while (base.size() < length) base += "_again";
  return base.substr(0, length - 4) + ".jpg";
}

struct LineCase {
  int sourceFolders;
  int targetFolders;
  std::vector<std::string> names;  // each starting with two characters of its own
};

std::vector<LineCase> Cases() {
  const std::vector<std::string> dos = {"AB_PHOTO.JPG", "CD.TXT", "EF123456.DOC"};
  const std::vector<std::string> linux = {Name("ab", 13), Name("cd", 40), Name("ef", 100),
                                          "gh.jpg"};
  const std::vector<std::string> utf8 = {
      "\u00c4rger \u00fcber die Stra\u00dfe.txt",              // all in CP437
      "R\u00e9sum\u00e9 \u2013 final version.doc",             // the dash is not
      "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.txt",  // none of it is
      std::string(96, 'u') + "\u00fc.txt",                     // 100 characters, 101 bytes
  };
  std::vector<LineCase> cases;
  for (const auto& [source, target] :
       std::vector<std::pair<int, int>>{{0, 0}, {30, 0}, {0, 30}, {30, 30}, {70, 0}, {70, 70}}) {
    for (const auto& names : {dos, linux, utf8}) cases.push_back({source, target, names});
  }
  return cases;
}

std::string Describe(const LineCase& c) {
  return "folders " + std::to_string(c.sourceFolders) + "/" + std::to_string(c.targetFolders) +
         ", names from " + c.names[0];
}

// A text as the cells that show it, one byte per cell.
std::string AsCells(const std::string& utf8) {
  const std::vector<uint8_t> codes = qv::Utf8ToCp437(utf8);
  return std::string(codes.begin(), codes.end());
}

std::string Trimmed(std::string text) {
  return TrimRight(std::move(text));
}

enum class Layout { Plain, Window };

// Checks the file lines (cells from column 1) of one run.
// `widest`: the widest result word the run may write ("Check failed" with
// /V, "No space" without).
void CheckLines(const std::vector<std::string>& lines, const LineCase& c, Layout layout,
                const std::string& where, size_t widest = 8) {
  SCOPED_TRACE(where + ", " + Describe(c));
  ASSERT_EQ(lines.size(), c.names.size()) << "one line per file";
  const bool window = layout == Layout::Window;
  const std::string sourceFolder = "C:\\" + Folders(c.sourceFolders);
  const std::string targetFolder = "D:\\" + Folders(c.targetFolders);
  const size_t start = window ? 2 : 0;  // the window's source after the frame and the mark

  // Today's columns, for names of at most 12 characters.
  const size_t todayArrow = (window ? 3 : 0) + sourceFolder.size() + 12;  // 0-based
  const size_t todayResult = todayArrow + 4 + targetFolder.size() + 12 + 1;
  const bool todayFits = window ? todayResult - 1 <= 75 : todayResult + widest <= 79;
  const bool dosNames = std::all_of(c.names.begin(), c.names.end(),
                                    [](const std::string& n) { return n.size() <= 12; });

  size_t arrow = std::string::npos;
  size_t result = std::string::npos;
  std::vector<int> shown(c.names.size(), 0);
  for (const std::string& line : lines) {
    SCOPED_TRACE(qv::Cp437ToUtf8({line.begin(), line.end()}));
    const size_t at = line.find(" -> ");
    ASSERT_NE(at, std::string::npos);
    if (arrow == std::string::npos) arrow = at;
    EXPECT_EQ(at, arrow) << "the arrow at one column";
    size_t end = 75;
    if (window) {
      ASSERT_EQ(line.size(), 80u);
      EXPECT_EQ(line[75], kFrame) << "the frame in column 76";
      EXPECT_EQ(line[77], 'C') << "the mark in column 78";
    } else {
      EXPECT_LE(Trimmed(line).size(), 79u) << "short of column 80";
      end = line.find(" Copied", at);
      ASSERT_NE(end, std::string::npos);
      if (result == std::string::npos) result = end + 1;
      EXPECT_EQ(end + 1, result) << "the result at one column";
      EXPECT_EQ(Trimmed(line).substr(end + 1), "Copied");
      EXPECT_LE(end + 1 + widest, 79u) << "room for the widest result";
    }
    const std::string source = Trimmed(line.substr(start, at - start));
    const std::string target = Trimmed(line.substr(at + 4, end - at - 4));
    EXPECT_EQ(source.rfind("C:\\", 0), 0u);
    EXPECT_EQ(target.rfind("D:\\", 0), 0u);

    const std::string sourceName = source.substr(source.rfind('\\') + 1);
    const std::string targetName = target.substr(target.rfind('\\') + 1);
    for (size_t i = 0; i < c.names.size(); ++i) {
      const std::string name = AsCells(c.names[i]);
      if (sourceName.compare(0, 2, name, 0, 2) != 0) continue;
      ++shown[i];
      const std::string extension = name.substr(name.rfind('.'));
      for (const std::string& shownName : {sourceName, targetName}) {
        EXPECT_EQ(shownName.compare(0, 2, name, 0, 2), 0) << "the start of the name";
        EXPECT_TRUE(shownName.ends_with(extension)) << "the extension";
      }
      if (dosNames && todayFits) {
        EXPECT_EQ(source, sourceFolder + name);
        EXPECT_EQ(target, targetFolder + name);
      }
    }
  }
  for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(shown[i], 1) << c.names[i];
  if (dosNames && todayFits) {
    EXPECT_EQ(arrow, todayArrow) << "today's arrow column";
    if (!window) {
      EXPECT_EQ(result, todayResult) << "today's result column";
    }
  }
}

bool IsFileLine(const std::string& cells) {
  return cells.find(" -> ") != std::string::npos;
}

std::vector<std::string> FileLinesOf(const std::vector<uint8_t>& image, int first, int last) {
  std::vector<std::string> lines;
  for (int row = first; row <= last; ++row) {
    std::string cells;
    for (int column = 0; column < 80; ++column) {
      cells += static_cast<char>(image[static_cast<size_t>(((row - 1) * 80 + column) * 2)]);
    }
    if (IsFileLine(cells)) lines.push_back(cells);
  }
  return lines;
}

std::vector<std::string> FileLinesOf(const std::string& transcript) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = transcript.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string cells = AsCells(transcript.substr(from, end - from));
    if (IsFileLine(cells)) lines.push_back(cells);
  }
  return lines;
}

// The case's files on C: and its target folder on D:.
void Populate(QvRun& qv, const LineCase& c) {
  std::string folders = Folders(c.sourceFolders);
  std::replace(folders.begin(), folders.end(), '\\', '/');
  const fs::path source = qv.Drive('C') / folders;
  fs::create_directories(source);
  for (const std::string& name : c.names) WriteFile(source / name, name);
  folders = Folders(c.targetFolders);
  std::replace(folders.begin(), folders.end(), '\\', '/');
  fs::create_directories(qv.Drive('D') / folders);
  qv.SetWorkingDirectory(source);
}

std::string Target(const LineCase& c) {
  return "D:\\" + Folders(c.targetFolders);
}

TEST(FileLines, FitAndLineUpInEveryLayout) {
  for (const LineCase& c : Cases()) {
    QvRun plain;
    Populate(plain, c);
    ASSERT_EQ(plain.Run({"*.*", Target(c), "/v"}), 0) << plain.Text();
    const std::vector<uint8_t> image = plain.Screen().SaveCells();
    CheckLines(FileLinesOf(image, 1, 25), c, Layout::Plain, "plain /v", 12);
    for (const std::string& name : c.names) {  // only the display is shortened
      std::string folders = Folders(c.targetFolders);
      std::replace(folders.begin(), folders.end(), '\\', '/');
      EXPECT_EQ(ReadFile(plain.Drive('D') / folders / name), name);
    }

    QvRun window;
    Populate(window, c);
    ASSERT_EQ(window.Run({"*.*", Target(c), "/w"}), 0);
    ASSERT_FALSE(window.sink.screensAtWaits.empty());
    CheckLines(FileLinesOf(window.sink.screensAtWaits.back(), 7, 21), c, Layout::Window, "window");

    // The transcript of build/qv, over the plain run's drives again.
    const std::map<std::string, std::string> env = {
        {"QV_DRIVES", "C=" + plain.Drive('C').string() + ";D=" + plain.Drive('D').string()}};
    std::string folders = Folders(c.sourceFolders);
    std::replace(folders.begin(), folders.end(), '\\', '/');
    const std::string cwd = (plain.Drive('C') / folders).string();
    const BinaryResult log = RunBinary({"*.*", Target(c), "/k"}, env, "", cwd);
    ASSERT_EQ(log.exitCode, 0) << log.output;
    CheckLines(FileLinesOf(log.output), c, Layout::Plain, "transcript");
    // The window's transcript: its rows as they stand at the last key.
    const BinaryResult windowLog = RunBinary({"*.*", Target(c), "/k", "/w"}, env, "", cwd);
    ASSERT_EQ(windowLog.exitCode, 0) << windowLog.output;
    CheckLines(FileLinesOf(windowLog.output), c, Layout::Window, "window transcript");
  }
}

// The questions that name a file or a folder shorten it the same way: the
// question stays inside what its erase covers, and the answer acts on the
// full name.
TEST(FileLines, QuestionsShowLongNamesShortened) {
  const std::string name = Name("ab", 100);
  const std::string folder =
      "New folder for the photos of the long summer of two thousand and "
      "twenty three";
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "plain");
    QvRun qv;
    WriteFile(qv.Drive('C') / name, "new");
    fs::create_directories(qv.Drive('D') / "Old");
    WriteFile(qv.Drive('D') / "Old" / name, "old");
    // The question's cells (the window's from column 3 to 79), checked
    // while it is asked.
    const auto question = [window](QvRun& run, const std::string& words) {
      const int row = window ? 23 : run.FindRow(words);
      EXPECT_NE(row, 0) << run.Text();
      const std::string cells = AsCells(run.Screen().RowText(row));
      if (window) {
        EXPECT_EQ(cells[79], kFrame);
        return Trimmed(cells.substr(2, 77));
      }
      return Trimmed(cells);
    };
    const size_t erased = window ? 75 : 78;
    qv.keys.Key("r", [&] {
      const std::string cells = question(qv, "exists!");
      // The start, the end before the extension, and the extension show.
      EXPECT_EQ(cells.rfind("ab_", 0), 0u) << cells;
      EXPECT_NE(cells.find(name.substr(name.size() - 7) + " exists! (R)eplace"), std::string::npos)
          << cells;
      EXPECT_LE(cells.size(), erased) << cells;
    });
    std::vector<std::string> args = {"*.*", "d:\\old"};
    if (window) args.push_back("/w");
    EXPECT_EQ(qv.Run(args), 0) << qv.Text();
    EXPECT_EQ(ReadFile(qv.Drive('D') / "Old" / name), "new");
    EXPECT_EQ(qv.FindRow("exists!"), 0) << "the question is erased whole";

    QvRun made;
    WriteFile(made.Drive('C') / name, "new");
    made.Drive('D');
    made.keys.Key("y", [&] {
      const std::string cells = question(made, "Create directory");
      EXPECT_EQ(cells.rfind("Create directory D:\\NEW FOLDER", 0), 0u) << cells;
      EXPECT_TRUE(cells.ends_with("THREE (y/n)?")) << cells;
      EXPECT_LE(cells.size(), erased) << cells;
    });
    args = {"*.*", "d:\\" + folder + "\\"};
    if (window) args.push_back("/w");
    EXPECT_EQ(made.Run(args), 0) << made.Text();
    EXPECT_EQ(ReadFile(made.Drive('D') / folder / name), "new");
  }
}

// The window on a real terminal with long names in deep folders: each list
// row keeps its frame, shows the arrow and the name's extension on both
// sides, and says nothing the run did not write.
TEST(FileLines, WindowOnATerminalWithLongNames) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane;
  const std::string dir = "/tmp/qv-tmux-lines-" + std::to_string(getpid());
  const std::string deep = "/Photos/2023/Summer holiday in the south/Beach and harbour";
  ShellOutput("rm -rf " + dir + " && mkdir -p " + ShellQuote(dir + "/src" + deep) + " " +
              ShellQuote(dir + "/usb/Backup of the photos from the summer"));
  const std::vector<std::string> names = {Name("ab", 13), Name("cd", 40), Name("ef", 100),
                                          "\u00c4rger \u00fcber die Stra\u00dfe.txt", "x.jpg"};
  for (const std::string& name : names) WriteFile(dir + "/src" + deep + "/" + name, name);
  pane.Type("clear; cd " + ShellQuote(dir + "/src" + deep) + " && QV_DRIVES='C=" + dir + "/src;A=" +
            dir + "/usb' " + QV_BINARY + " '*.*' 'a:\\Backup of the photos from the summer' /w");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("Press any key to exit...")) << pane.Text();

  std::vector<std::string> rows;
  std::istringstream text(pane.Text());
  for (std::string row; std::getline(text, row);) rows.push_back(AsCells(row));
  ASSERT_GE(rows.size(), 21u) << pane.Text();
  size_t lines = 0;
  for (size_t row = 6; row < 21; ++row) {
    const std::string& cells = rows[row];
    SCOPED_TRACE(qv::Cp437ToUtf8({cells.begin(), cells.end()}));
    ASSERT_EQ(cells.size(), 80u);
    EXPECT_EQ(cells[0], kFrame);
    EXPECT_EQ(cells[75], kFrame);
    EXPECT_EQ(cells[79], kFrame);
    const size_t arrow = cells.find(" -> ");
    if (arrow == std::string::npos) continue;
    ++lines;
    const std::string source = Trimmed(cells.substr(2, arrow - 2));
    const std::string target = Trimmed(cells.substr(arrow + 4, 75 - arrow - 4));
    EXPECT_EQ(source.rfind("C:\\", 0), 0u);
    EXPECT_EQ(target.rfind("A:\\", 0), 0u);
    const std::string extension = source.substr(source.rfind('.'));
    EXPECT_TRUE(extension == ".jpg" || extension == ".txt");
    EXPECT_TRUE(target.ends_with(extension));
    EXPECT_EQ(cells[77], 'C');
  }
  EXPECT_EQ(lines, names.size()) << pane.Text();
  pane.Press("Space");
  EXPECT_TRUE(pane.WaitFor("bytes available on drive A:")) << pane.Text();
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(dir + "/usb/Backup of the photos from the summer/" + name), name);
  }
  ShellOutput("rm -rf " + dir);
}

}  // namespace
}  // namespace qvtest
