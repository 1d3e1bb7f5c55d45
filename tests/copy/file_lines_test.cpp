// File lines with long and Unicode names and deep folders, in the plain
// layout at the widths of today's terminals, the window and the log: one
// line per file that never passes its edge, the arrow and the result at one
// column on every line, every name's start and extension shown, a wide
// character never split; with DOS names and short folders at 80 columns the
// cells of today; in a log both paths whole, as the host spells them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/text/char_width.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"
#include "support/qv_run.h"
#include "support/run_binary.h"
#include "support/tmux_pane.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using qv::CellSet;

const std::string kFrame = "\u2502";  // │
constexpr char kFrameCode = '\xb3';   // │ in code page 437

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

const std::vector<std::string> kDosNames = {"AB_PHOTO.JPG", "CD.TXT", "EF123456.DOC"};
const std::vector<std::string> kLongNames = {Name("ab", 13), Name("cd", 40), Name("ef", 120),
                                             "gh.jpg"};
const std::vector<std::string> kUnicodeNames = {
    "\u00c4rger \u00fcber die Stra\u00dfe.txt",            // all in code page 437
    "\u0141\u00f3d\u017a \u2013 \u017c\u00f3\u0142w.doc",  // Latin beyond it
    "\u65e5\u672c\u8a9e\u306e\u5199\u771f.jpg",            // wide
    "\U0001f389party\U0001f38a.png",                       // emoji, wide
    "cafe\u0301 cre\u0300me.txt",                          // combining accents
    std::string(96, 'u') + "\u00fc.txt",                   // 100 characters, 101 bytes
    "Men\xfc du jour.txt",                                 // not UTF-8: '?' on screens
};

std::vector<LineCase> Cases() {
  std::vector<LineCase> cases;
  for (const auto& [source, target] :
       std::vector<std::pair<int, int>>{{0, 0}, {30, 0}, {0, 30}, {30, 30}, {70, 0}, {70, 70}}) {
    for (const auto& names : {kDosNames, kLongNames, kUnicodeNames}) {
      cases.push_back({source, target, names});
    }
  }
  return cases;
}

std::string Describe(const LineCase& c) {
  return "folders " + std::to_string(c.sourceFolders) + "/" + std::to_string(c.targetFolders) +
         ", names from " + c.names[0];
}

// A name as a screen of that kind shows it: code page 437 has '?' for what
// it lacks.
std::string AsShown(const std::string& utf8, CellSet set) {
  return set == CellSet::Cp437 ? qv::Cp437ToUtf8(qv::Utf8ToCp437(utf8)) : utf8;
}

// A text as the cells of a code page 437 screen show it, one byte per cell.
std::string AsCells(const std::string& utf8) {
  const std::vector<uint8_t> codes = qv::Utf8ToCp437(utf8);
  return std::string(codes.begin(), codes.end());
}

std::string Trimmed(std::string text) {
  return TrimRight(std::move(text));
}

// The first `count` characters.
std::string Start(const std::string& text, size_t count) {
  return text.substr(0, qv::Utf8Offset(text, count));
}

// The cell (from 0) where byte `offset` of a row's text stands.
size_t CellAt(const std::string& line, size_t offset, CellSet set) {
  return qv::TextCells(std::string_view(line).substr(0, offset), set);
}

// The character that stands in cell `cell` (from 0) of a row's text.
std::string CharacterAtCell(const std::string& line, size_t cell, CellSet set) {
  const std::string_view before = qv::FirstCells(line, cell, set);
  if (before.size() >= line.size()) return "";
  const size_t length = qv::DecodeUtf8(line, before.size()).length;
  return line.substr(before.size(), length);
}

enum class Layout { Plain, Window };

struct Screen {
  CellSet set = CellSet::Cp437;
  size_t columns = 80;
};

// Checks the file lines (UTF-8 rows from column 1) of one run.
// `widest`: the widest result word the run may write ("Check failed" with
// /V, "No space" without).
void CheckLines(const std::vector<std::string>& lines, const LineCase& c, Layout layout,
                const std::string& where, Screen screen, size_t widest = 8) {
  SCOPED_TRACE(where + ", " + std::to_string(screen.columns) + " columns, " + Describe(c));
  ASSERT_EQ(lines.size(), c.names.size()) << "one line per file";
  const bool window = layout == Layout::Window;
  const CellSet set = screen.set;
  const std::string sourceFolder = "C:\\" + Folders(c.sourceFolders);
  const std::string targetFolder = "D:\\" + Folders(c.targetFolders);
  const size_t start = window ? 2 : 0;  // the window's source after the frame and the mark
  const size_t lastCell = window ? 79 : screen.columns - 2;  // from 0: short of the edge

  // Today's columns, for names of at most 12 characters.
  const size_t todayArrow = (window ? 3 : 0) + sourceFolder.size() + 12;  // 0-based
  const size_t todayResult = todayArrow + 4 + targetFolder.size() + 12 + 1;
  const bool todayFits = window ? todayResult - 1 <= 75 : todayResult + widest <= 79;
  const bool dosNames = std::all_of(c.names.begin(), c.names.end(),
                                    [](const std::string& n) { return n.size() <= 12; });
  const bool today = dosNames && todayFits && (window || screen.columns == 80);

  size_t arrow = std::string::npos;
  size_t result = std::string::npos;
  std::vector<int> shown(c.names.size(), 0);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const size_t byteAt = line.find(" -> ");
    ASSERT_NE(byteAt, std::string::npos);
    const size_t at = CellAt(line, byteAt, set);
    if (arrow == std::string::npos) arrow = at;
    EXPECT_EQ(at, arrow) << "the arrow at one column";
    size_t byteEnd = 0;
    if (window) {
      ASSERT_EQ(qv::TextCells(line, set), 80u);
      EXPECT_EQ(CharacterAtCell(line, 75, set), AsShown(kFrame, set)) << "the frame in column 76";
      EXPECT_EQ(CharacterAtCell(line, 77, set), "C") << "the mark in column 78";
      byteEnd = qv::FirstCells(line, 75, set).size();
    } else {
      EXPECT_LE(qv::TextCells(Trimmed(line), set), lastCell + 1) << "short of the edge";
      byteEnd = line.find(" Copied", byteAt);
      ASSERT_NE(byteEnd, std::string::npos);
      const size_t end = CellAt(line, byteEnd, set);
      if (result == std::string::npos) result = end + 1;
      EXPECT_EQ(end + 1, result) << "the result at one column";
      EXPECT_EQ(Trimmed(line).substr(byteEnd + 1), "Copied");
      EXPECT_LE(end + widest, lastCell) << "room for the widest result";
    }
    const size_t byteStart = qv::FirstCells(line, start, set).size();
    const std::string source = Trimmed(line.substr(byteStart, byteAt - byteStart));
    const std::string target = Trimmed(line.substr(byteAt + 4, byteEnd - byteAt - 4));
    EXPECT_EQ(source.rfind("C:\\", 0), 0u);
    EXPECT_EQ(target.rfind("D:\\", 0), 0u);

    const std::string sourceName = source.substr(source.rfind('\\') + 1);
    const std::string targetName = target.substr(target.rfind('\\') + 1);
    for (size_t i = 0; i < c.names.size(); ++i) {
      const std::string name = AsShown(c.names[i], set);
      if (Start(sourceName, 2) != Start(name, 2)) continue;
      ++shown[i];
      const std::string extension = name.substr(name.rfind('.'));
      for (const std::string& shownName : {sourceName, targetName}) {
        EXPECT_EQ(Start(shownName, 2), Start(name, 2)) << "the start of the name";
        EXPECT_TRUE(shownName.ends_with(extension)) << "the extension";
      }
      if (today) {
        EXPECT_EQ(source, sourceFolder + name);
        EXPECT_EQ(target, targetFolder + name);
      }
    }
  }
  for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(shown[i], 1) << c.names[i];
  if (today) {
    EXPECT_EQ(arrow, todayArrow) << "today's arrow column";
    if (!window) {
      EXPECT_EQ(result, todayResult) << "today's result column";
    }
  }
}

bool IsFileLine(const std::string& text) {
  return text.find(" -> ") != std::string::npos;
}

// A wide character's two cells stand together, in every row.
void ExpectNoWideSplit(const qv::TextScreen& screen) {
  for (int row = 1; row <= qv::TextScreen::kRows; ++row) {
    for (int column = 1; column <= screen.Columns(); ++column) {
      const qv::Cell& cell = screen.At(row, column);
      const bool rightHalf = cell.width == 0;
      const bool afterWide = column > 1 && screen.At(row, column - 1).width == 2;
      EXPECT_EQ(rightHalf, afterWide) << "row " << row << ", column " << column;
    }
  }
}

std::vector<std::string> FileLinesOf(const qv::TextScreen& screen, int first, int last) {
  ExpectNoWideSplit(screen);
  std::vector<std::string> lines;
  for (int row = first; row <= last; ++row) {
    const std::string text = screen.RowText(row);
    if (IsFileLine(text)) lines.push_back(text);
  }
  return lines;
}

std::vector<std::string> FileLinesOf(const std::string& transcript) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = transcript.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = transcript.substr(from, end - from);
    if (IsFileLine(line)) lines.push_back(line);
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

// A log names each file whole, as the host spells it, after the folders as
// the screen shows them, then its result: one line per file, byte for byte.
void CheckLogLines(const std::string& log, const LineCase& c) {
  SCOPED_TRACE("log, " + Describe(c));
  const std::vector<std::string> lines = FileLinesOf(log);
  ASSERT_EQ(lines.size(), c.names.size()) << log;
  for (size_t i = 0; i < c.names.size(); ++i) {
    const std::string& name = c.names[i];
    const std::string line = "C:\\" + Folders(c.sourceFolders) + name + " -> D:\\" +
                             Folders(c.targetFolders) + name + " Copied";
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << log;
  }
}

TEST(FileLines, FitAndLineUpInEveryLayout) {
  for (const LineCase& c : Cases()) {
    for (const CellSet set : {CellSet::Cp437, CellSet::Unicode}) {
      for (const int columns : {60, 80, 132, 200}) {
        QvRun plain;
        plain.columns = columns;
        plain.cellSet = set;
        Populate(plain, c);
        ASSERT_EQ(plain.Run({"*.*", Target(c), "/v"}), 0) << plain.Text();
        CheckLines(FileLinesOf(plain.Screen(), 1, 25), c, Layout::Plain, "plain /v",
                   {set, static_cast<size_t>(columns)}, 12);
        for (const std::string& name : c.names) {  // only the display is shortened
          std::string folders = Folders(c.targetFolders);
          std::replace(folders.begin(), folders.end(), '\\', '/');
          EXPECT_EQ(ReadFile(plain.Drive('D') / folders / name), name);
        }
      }
      // The window keeps its 80 columns on a wider terminal.
      QvRun window;
      window.columns = 132;
      window.cellSet = set;
      Populate(window, c);
      ASSERT_EQ(window.Run({"*.*", Target(c), "/w"}), 0);
      ASSERT_FALSE(window.sink.imagesAtWaits.empty());
      qv::TextScreen atWait;
      atWait.Restore(window.sink.imagesAtWaits.back());
      EXPECT_EQ(atWait.Columns(), 80);
      EXPECT_EQ(window.Screen().Columns(), 132) << "the plain screen's width back at the end";
      CheckLines(FileLinesOf(atWait, 7, 21), c, Layout::Window, "window", {set, 80});
    }

    // The log of build/qv, over a run's drives: both paths whole.
    QvRun drives;
    Populate(drives, c);
    const std::map<std::string, std::string> env = {
        {"QV_DRIVES", "C=" + drives.Drive('C').string() + ";D=" + drives.Drive('D').string()}};
    std::string folders = Folders(c.sourceFolders);
    std::replace(folders.begin(), folders.end(), '\\', '/');
    const std::string cwd = (drives.Drive('C') / folders).string();
    const BinaryResult log = RunBinary({"*.*", Target(c), "/k"}, env, "", cwd);
    ASSERT_EQ(log.exitCode, 0) << log.output;
    CheckLogLines(log.output, c);
    // The window's log: its rows as they stand at the last key.
    const BinaryResult windowLog = RunBinary({"*.*", Target(c), "/k", "/w"}, env, "", cwd);
    ASSERT_EQ(windowLog.exitCode, 0) << windowLog.output;
    CheckLines(FileLinesOf(windowLog.output), c, Layout::Window, "window log",
               {CellSet::Unicode, 80});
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
        EXPECT_EQ(cells[79], kFrameCode);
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

// On a terminal narrower than a question the name keeps 12 cells and the
// question passes the line's width; its erase takes all of it, so the file
// line written there holds nothing of it.
TEST(FileLines, QuestionsOnANarrowTerminal) {
  const std::string name = Name("ab", 100);
  QvRun qv;
  qv.columns = 40;
  WriteFile(qv.Drive('C') / name, "new");
  WriteFile(qv.Drive('D') / name, "old");
  qv.keys.Key("r", [&] {
    const std::string cells = TrimRight(qv.Screen().RowText(qv.FindRow("exists!")));
    EXPECT_EQ(cells.rfind("ab_", 0), 0u) << cells;
    EXPECT_NE(cells.find(".jpg exists! (R)eplace"), std::string::npos) << cells;
  });
  EXPECT_EQ(qv.Run({"*.*", "d:\\"}), 0) << qv.Text();
  EXPECT_EQ(ReadFile(qv.Drive('D') / name), "new");
  EXPECT_EQ(qv.FindRow("exists!"), 0) << qv.Text();
  const std::string line = TrimRight(qv.Screen().RowText(qv.FindRow(" -> ")));
  EXPECT_LE(line.size(), 39u) << line;
  EXPECT_TRUE(line.ends_with("Copied")) << line;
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
    EXPECT_EQ(cells[0], kFrameCode);
    EXPECT_EQ(cells[75], kFrameCode);
    EXPECT_EQ(cells[79], kFrameCode);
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

namespace qvtest {
namespace {

// A name as a terminal in the "C" locale shows it: '?' for every character
// beyond ASCII, a combining mark too.
std::string InAscii(const std::string& utf8) {
  std::string shown;
  for (size_t pos = 0; pos < utf8.size();) {
    const qv::Utf8Char c = qv::DecodeUtf8(utf8, pos);
    shown += c.valid && c.code < 0x80 ? static_cast<char>(c.code) : '?';
    pos += c.length;
  }
  return shown;
}

// The table of names on real terminals of today's widths, in a UTF-8 locale
// and in the "C" locale: one row per file that never passes the right edge,
// the arrow and the result each at one column, every name's start and
// extension shown; the files keep their names.
TEST(FileLines, OnTerminalsOfEveryWidth) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const std::vector<std::string> names = {"AB_PHOTO.JPG",   Name("cd", 40),   Name("ef", 120),
                                          kUnicodeNames[1], kUnicodeNames[2], kUnicodeNames[3],
                                          kUnicodeNames[4]};
  const std::string dir = "/tmp/qv-tmux-widths-" + std::to_string(getpid());
  for (const bool utf8 : {true, false}) {
    for (const int width : {60, 80, 132, 200}) {
      SCOPED_TRACE(std::to_string(width) + (utf8 ? " columns, UTF-8" : " columns, C locale"));
      ShellOutput("rm -rf " + dir + " && mkdir -p " + dir + "/src/Photos " + dir + "/usb");
      for (const std::string& name : names) WriteFile(dir + "/src/Photos/" + name, name);
      TmuxPane pane(width, 30, utf8 ? "" : "LC_ALL=C");
      pane.Type("clear; cd " + dir + "/src/Photos && QV_DRIVES='C=" + dir + "/src;A=" + dir +
                "/usb' " + QV_BINARY + " '*.*' a:");
      pane.Press("Enter");
      ASSERT_TRUE(pane.WaitFor("bytes available on drive A:")) << pane.Text();

      const CellSet set = utf8 ? CellSet::Unicode : CellSet::Cp437;
      std::istringstream text(pane.Text());
      std::vector<std::string> lines;
      for (std::string row; std::getline(text, row);) {
        EXPECT_LE(qv::TextCells(Trimmed(row), set), static_cast<size_t>(width)) << row;
        if (row.find("Copied") != std::string::npos) lines.push_back(Trimmed(row));
      }
      ASSERT_EQ(lines.size(), names.size()) << pane.Text();
      size_t arrow = std::string::npos;
      size_t result = std::string::npos;
      for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const size_t byteAt = line.find(" -> ");
        ASSERT_NE(byteAt, std::string::npos) << "one row per file";
        const size_t at = CellAt(line, byteAt, set);
        if (arrow == std::string::npos) arrow = at;
        EXPECT_EQ(at, arrow) << "the arrow at one column";
        const size_t byteEnd = line.rfind(" Copied");
        const size_t end = CellAt(line, byteEnd, set);
        if (result == std::string::npos) result = end;
        EXPECT_EQ(end, result) << "the result at one column";
        EXPECT_LT(end + 7, static_cast<size_t>(width)) << "short of the edge";
        const std::string source = Trimmed(line.substr(0, byteAt));
        const std::string target = Trimmed(line.substr(byteAt + 4, byteEnd - byteAt - 4));
        size_t matches = 0;
        for (const std::string& name : names) {
          const std::string shown = utf8 ? name : InAscii(name);
          const std::string sourceName = source.substr(source.rfind('\\') + 1);
          const std::string extension = shown.substr(shown.rfind('.'));
          // In the "C" locale two names may start with the same "??".
          if (Start(sourceName, 2) != Start(shown, 2) || !source.ends_with(extension)) continue;
          ++matches;
          EXPECT_TRUE(target.ends_with(extension));
          EXPECT_EQ(Start(target.substr(target.rfind('\\') + 1), 2), Start(shown, 2));
          if (width >= 132 && name.size() <= 40) {
            EXPECT_EQ(sourceName, shown) << "whole where the width has room";
          }
        }
        EXPECT_EQ(matches, 1u);
      }
      for (const std::string& name : names) EXPECT_EQ(ReadFile(dir + "/usb/" + name), name);
    }
  }
  ShellOutput("rm -rf " + dir);
}

// On a terminal wider than 80 columns the window keeps its 80 x 25 frame.
TEST(FileLines, WindowKeepsItsFrameOnAWideTerminal) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = "/tmp/qv-tmux-wide-window-" + std::to_string(getpid());
  ShellOutput("rm -rf " + dir + " && mkdir -p " + dir + "/src " + dir + "/usb");
  WriteFile(dir + "/src/" + kUnicodeNames[2], "x");
  TmuxPane pane(200, 30);
  pane.Type("clear; cd " + dir + "/src && QV_DRIVES='C=" + dir + "/src;A=" + dir + "/usb' " +
            QV_BINARY + " '*.*' a: /w");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("Press any key to exit...")) << pane.Text();
  std::istringstream text(pane.Text());
  std::vector<std::string> rows;
  for (std::string row; std::getline(text, row);) rows.push_back(Trimmed(row));
  ASSERT_GE(rows.size(), 25u);
  for (size_t row = 0; row < 24; ++row) {
    EXPECT_EQ(qv::TextCells(rows[row], CellSet::Unicode), 80u) << rows[row];
  }
  EXPECT_TRUE(rows[0].ends_with("\u2510")) << rows[0];
  EXPECT_TRUE(rows[23].ends_with("\u2518")) << rows[23];
  EXPECT_NE(rows[6].find(kUnicodeNames[2]), std::string::npos) << rows[6];
  pane.Press("Space");
  EXPECT_TRUE(pane.WaitFor("bytes available on drive A:")) << pane.Text();
  ShellOutput("rm -rf " + dir);
}

}  // namespace
}  // namespace qvtest
