// The README's examples, run as written, so they never go stale; and the
// install that the README and the manual page describe.
//
// An example is a fenced block whose info string is "sh example", optionally
// followed by exit=N (the block's exit status, 0 when not given),
// creates=PATH,PATH (files that must exist afterwards) and absent=PATH,PATH
// (files that must not). The blocks run in reading order, each under bash -e
// -o pipefail, in one sandbox that holds what the README says it assumes:
// /home/me with report.doc, letters/ and photos/, the USB stick /media/usb as
// A: and the second disk /srv/data as D:. So each block meets what the blocks
// before it left, as a reader trying them one after the other does. Those
// three host paths are moved into the sandbox by rewriting them in the block,
// and C: is the sandbox's root, so C:\home\me is the sandbox's home too.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

struct Example {
  int line = 0;  // where the block starts in the README
  std::string script;
  int exitCode = 0;
  std::vector<std::string> creates;
  std::vector<std::string> absent;
};

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::vector<Example> ReadExamples(const std::string& readme) {
  std::vector<Example> examples;
  std::ifstream in(readme);
  std::string line;
  int number = 0;
  Example* open = nullptr;
  while (std::getline(in, line)) {
    ++number;
    if (open != nullptr) {
      if (line.rfind("```", 0) == 0) {
        open = nullptr;
      } else {
        open->script += line + "\n";
      }
      continue;
    }
    if (line.rfind("```sh example", 0) != 0) continue;
    examples.emplace_back();
    open = &examples.back();
    open->line = number;
    std::stringstream words(line.substr(std::string("```sh example").size()));
    std::string word;
    while (words >> word) {
      const size_t equals = word.find('=');
      const std::string key = word.substr(0, equals);
      const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
      if (key == "exit") {
        open->exitCode = std::stoi(value);
      } else if (key == "creates") {
        open->creates = SplitList(value);
      } else if (key == "absent") {
        open->absent = SplitList(value);
      } else {
        ADD_FAILURE() << "README.md:" << number << ": unknown example setting " << word;
      }
    }
  }
  EXPECT_EQ(open, nullptr) << "README.md ends inside an example";
  return examples;
}

// The host paths of the README, moved into the sandbox.
std::string IntoSandbox(std::string text, const std::string& root) {
  for (const std::string prefix : {"/home/me", "/media/usb", "/srv/data"}) {
    for (size_t at = text.find(prefix); at != std::string::npos;
         at = text.find(prefix, at + root.size() + prefix.size())) {
      text.insert(at, root);
    }
  }
  return text;
}

void MakeSandbox(const fs::path& root) {
  fs::create_directories(root / "home/me/letters");
  fs::create_directories(root / "home/me/photos");
  fs::create_directories(root / "media/usb");
  fs::create_directories(root / "srv/data");
  WriteFile(root / "home/me/report.doc", Pattern(300000, 1));
  WriteFile(root / "home/me/letters/ann.txt", "Dear Ann,\n");
  WriteFile(root / "home/me/letters/bob.txt", Pattern(1200, 2));
  WriteFile(root / "home/me/letters/budget.xls", Pattern(52000, 3));
  WriteFile(root / "home/me/photos/holiday.jpg", Pattern(2000000, 4));
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int ExitStatus(int status) {
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ReadmeExamples, RunAsWritten) {
  const fs::path qv = fs::path(QV_BINARY);
  const std::vector<Example> examples = ReadExamples(std::string(QV_SOURCE_DIR) + "/README.md");
  // Guards against a README whose blocks the reader above no longer finds.
  ASSERT_GE(examples.size(), 8u);

  TempDir sandbox;
  const std::string root = sandbox.str();
  MakeSandbox(sandbox.path());
  for (const Example& example : examples) {
    SCOPED_TRACE("README.md:" + std::to_string(example.line));
    const fs::path script = sandbox / "example.sh";
    WriteFile(script, IntoSandbox(example.script, root));
    const std::string drives = "C=" + root + ";A=" + root + "/media/usb;D=" + root + "/srv/data";
    const std::string command = "cd " + Quoted(root) +
                                " && env -i HOME=" + Quoted(root + "/home/me") +
                                " PATH=" + Quoted(qv.parent_path().string() + ":/usr/bin:/bin") +
                                " LANG=C.UTF-8 QV_OWNER='Ann Example' QV_DRIVES=" + Quoted(drives) +
                                " bash -e -o pipefail example.sh </dev/null >output.txt 2>&1";
    const int status = ExitStatus(std::system(command.c_str()));
    const std::string output = ReadFile(sandbox / "output.txt");
    EXPECT_EQ(status, example.exitCode) << example.script << "--- output:\n" << output;
    for (const std::string& path : example.creates) {
      EXPECT_TRUE(fs::is_regular_file(IntoSandbox(path, root))) << path << "\n" << output;
    }
    for (const std::string& path : example.absent) {
      EXPECT_FALSE(fs::exists(IntoSandbox(path, root))) << path << "\n" << output;
    }
  }
}

// The manual's commands, from its EXAMPLES section, with roff's escapes
// for the quote and the backslash taken back.
std::vector<std::string> ManualExampleCommands() {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/doc/qv.1");
  std::vector<std::string> commands;
  bool examples = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) examples = line == ".SH EXAMPLES";
    if (!examples || line.rfind("qv ", 0) != 0) continue;
    for (const auto& [escape, text] : {std::pair{"\\(aq", "'"}, std::pair{"\\e", "\\"}}) {
      for (size_t at = line.find(escape); at != std::string::npos; at = line.find(escape, at)) {
        line.replace(at, std::string(escape).size(), text);
        at += std::string(text).size();
      }
    }
    commands.push_back(line);
  }
  return commands;
}

// The manual's examples of the options added for Linux users (/E, /L, /U)
// each stand in a README example, so the run above tries them.
TEST(ManualExamples, OfTheAddedOptionsRunInTheReadme) {
  std::string scripts;
  for (const Example& example : ReadExamples(std::string(QV_SOURCE_DIR) + "/README.md")) {
    scripts += example.script;
  }
  int checked = 0;
  for (const std::string& command : ManualExampleCommands()) {
    bool added = false;
    for (const char* option : {" /e", " /l", " /u"}) {
      added = added || command.find(option) != std::string::npos;
    }
    if (!added) continue;
    ++checked;
    EXPECT_NE(scripts.find("\n" + command + " "), std::string::npos) << command;
  }
  EXPECT_GE(checked, 2) << "the manual's EXAMPLES show /L and /U";
}

// cmake --install into a fresh prefix gives a working qv and the manual page.
TEST(Install, PrefixHoldsWorkingBinaryAndManualPage) {
  if (std::system("command -v cmake >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "cmake is not installed";
  }
  TempDir prefix;
  const std::string build = fs::path(QV_BINARY).parent_path().string();
  const std::string install = "cmake --install " + Quoted(build) + " --prefix " +
                              Quoted(prefix.str()) + " >" + Quoted(prefix.str() + "/log") + " 2>&1";
  ASSERT_EQ(ExitStatus(std::system(install.c_str())), 0) << ReadFile(prefix / "log");

  const fs::path qv = prefix / "bin/qv";
  ASSERT_TRUE(fs::is_regular_file(qv));
  const std::string help =
      Quoted(qv.string()) + " '/?' </dev/null >" + Quoted(prefix.str() + "/help") + " 2>&1";
  EXPECT_EQ(ExitStatus(std::system(help.c_str())), 0);
  EXPECT_NE(ReadFile(prefix / "help").find(" Usage:  qv  <source> [<target>] [options]"),
            std::string::npos)
      << ReadFile(prefix / "help");

  const fs::path page = prefix / "share/man/man1/qv.1";
  ASSERT_TRUE(fs::is_regular_file(page));
  EXPECT_EQ(ReadFile(page), ReadFile(fs::path(QV_SOURCE_DIR) / "doc/qv.1"));
}

// The manual page formats without a warning.
TEST(ManualPage, FormatsCleanly) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "groff is not installed";
  }
  TempDir dir;
  const std::string command = "groff -man -Tutf8 -ww " +
                              Quoted(std::string(QV_SOURCE_DIR) + "/doc/qv.1") + " >" +
                              Quoted(dir.str() + "/page") + " 2>" + Quoted(dir.str() + "/warnings");
  EXPECT_EQ(ExitStatus(std::system(command.c_str())), 0);
  EXPECT_EQ(ReadFile(dir / "warnings"), "");
  EXPECT_NE(ReadFile(dir / "page").find("Source-path not found"), std::string::npos);
}

}  // namespace
}  // namespace qvtest
