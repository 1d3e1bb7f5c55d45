/*
 * Builds shell command lines for fsck.fat, mkfs.fat and mtools, runs them through RunCommand and
 * turns the printed text into values a test can compare. Paths from callers pass through Quoted on
 * their way into a command. The calls that make, fill or unpack an image report a nonzero exit
 * code as a test failure through Expect, while the two listing functions parse whatever output
 * came back.
 */
#include "support/fat_tools.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <sstream>

#include "support/temp_dir.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// mtools would refuse images whose geometry it does not expect.
void QuietMtools() {
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
}

// The blanks at both ends let callers join it between other words: "mattrib -/" + Image("a.img") +
// "::" gives mattrib -/ -i 'a.img' ::.
std::string Image(const fs::path& image) {
  return " -i " + Quoted(image.string()) + " ";
}

// ASSERT_EQ returns from this helper only, so after a failure the calling function still goes on.
void Expect(const CommandResult& result, const std::string& what) {
  ASSERT_EQ(result.exitCode, 0) << what << ":\n" << result.output;
}

}  // namespace

std::string Quoted(const std::string& text) {
  std::string out = "'";
  // Within single quotes only the quote itself is special to the shell, so each one closes the
  // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

CommandResult RunCommand(const std::string& command) {
  QuietMtools();
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  // A command ended by a signal gives -1, the same value a failed popen leaves.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string MissingFatTools() {
  for (const char* tool : {"fsck.fat", "mkfs.fat", "mdir", "mcopy", "mattrib", "mmd"}) {
    if (RunCommand(std::string("command -v ") + tool).exitCode != 0) {
      return std::string(tool) + " is not installed (scripts/install-deps installs it)";
    }
  }
  return {};
}

CommandResult CheckImage(const fs::path& image) {
  return RunCommand("fsck.fat -n " + Quoted(image.string()));
}

bool AtWorstLostClusters(const std::string& report, const fs::path& image) {
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind with position 0 can match only at the start of the line, so these are prefix tests; a
    // line outside this list makes the answer false.
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.rfind("Reclaimed ", 0) == 0 ||
        line == "Leaving filesystem unchanged." || line.rfind(image.string() + ":", 0) == 0 ||
        line == "FATs differ but appear to be intact." || line == "  Using first FAT.") {
      continue;
    }
    return false;
  }
  return true;
}

void MakeImage(const fs::path& image, int kilobytes) {
  // mkfs.fat -C refuses a file that already exists; removing an absent one is no error.
  fs::remove(image);
  Expect(RunCommand("mkfs.fat -C " + Quoted(image.string()) + " " + std::to_string(kilobytes)),
         "mkfs.fat");
}

std::map<std::string, std::string> ImageEntries(const fs::path& image) {
  const CommandResult listing = RunCommand("mattrib -/" + Image(image) + "::");
  std::map<std::string, std::string> entries;
  std::istringstream lines(listing.output);
  std::string line;
  while (std::getline(lines, line)) {
    // A line such as "  A  R     ::/DIR/X.TXT" splits here: the letters stand before "::/", the
    // path starts with it, and the entry becomes "::/DIR/X.TXT" -> "AR".
    const size_t path = line.find("::/");
    if (path == std::string::npos) continue;
    std::string name = line.substr(path);
    if (name == "::/") continue;
    if (name.back() == '/') name.pop_back();
    std::string letters;
    for (char c : line.substr(0, path)) {
      if (c != ' ') letters += c;
    }
    // Sorted, so expected strings don't depend on the order of mattrib's columns.
    std::sort(letters.begin(), letters.end());
    entries[name] = letters;
  }
  return entries;
}

std::vector<std::string> ImageRootFiles(const fs::path& image) {
  const CommandResult listing = RunCommand("mdir -b -a" + Image(image) + "::");
  std::vector<std::string> names;
  std::istringstream lines(listing.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("::/", 0) == 0 && line.back() != '/') names.push_back(line.substr(3));
  }
  return names;
}

std::string ImageFile(const fs::path& image, const std::string& path) {
  TempDir out;
  const fs::path copy = out / "copy";
  const CommandResult result =
      RunCommand("mcopy -n" + Image(image) + Quoted(path) + " " + Quoted(copy.string()));
  // The message takes the place of the contents, so a comparison with the expected bytes fails and
  // shows why.
  if (result.exitCode != 0) return "<mcopy failed: " + result.output + ">";
  return ReadFile(copy);
}

void ExtractImage(const fs::path& image, const fs::path& directory) {
  fs::create_directories(directory);
  // The quotes keep the shell from expanding the star; mcopy matches it against the image.
  Expect(RunCommand("mcopy -s -n -i " + Quoted(image.string()) + " '::*' " +
                    Quoted(directory.string())),
         "mcopy -s");
}

void PutOnImage(const fs::path& image, const fs::path& file, const std::string& path) {
  Expect(RunCommand("mcopy -o" + Image(image) + Quoted(file.string()) + " " + Quoted(path)),
         "mcopy");
}

}  // namespace qvtest
