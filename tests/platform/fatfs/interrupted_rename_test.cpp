// Renames inside a diskette image killed at each of their writes in turn: a
// backup within a folder, a move into another folder, a move over a file of
// another folder. Afterwards fsck.fat finds at worst clusters no file owns,
// and qv reads and writes the image again.

#include <gtest/gtest.h>

#include "support/fat_tools.h"
#include "support/qv_run.h"
#include "support/temp_dir.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// One qv run: `args` are quoted one by one into the command line, `what` labels a failure.
struct Case {
  const char* what;
  std::vector<std::string> args;
};

TEST(InterruptedRename, LeavesAtWorstLostClusters) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  if (RunCommand("command -v strace").exitCode != 0) GTEST_SKIP() << "needs strace";
  TempDir root;
  fs::create_directories(root / "data");
  // 5000 bytes here against 3000 under the same name on the image, so the backup case replaces an
  // existing file with a longer one.
  WriteFile(root / "data" / "Note File.txt", Pattern(5000, 2));
  const fs::path base = root / "base.img";
  MakeImage(base, 1440);
  ASSERT_EQ(RunCommand("mmd -i " + Quoted(base.string()) + " ::/SUB").exitCode, 0);
  WriteFile(root / "old", Pattern(3000, 1));
  PutOnImage(base, root / "old", "::/Note File.txt");
  PutOnImage(base, root / "old", "::/MOVE ME.TXT");
  PutOnImage(base, root / "old", "::/X.TXT");
  PutOnImage(base, root / "old", "::/SUB/X.TXT");
  const fs::path image = root / "disk.img";
  // C: is the temporary root itself, so one drive reaches the sources, the folder "out" and the
  // image that A: stands for.
  const std::string drives = "C=" + root.str() + ";A=" + image.string();
  // `prefix` lands between the QV_DRIVES assignment and the binary, so it may hold further
  // assignments followed by a wrapping command; an empty one runs qv directly. Standard input is
  // /dev/null, so a question from qv meets end of file instead of hanging the test.
  auto run = [&](const std::vector<std::string>& args, const std::string& prefix) {
    std::string command = "cd " + Quoted(root.str()) + " && QV_DRIVES=" + Quoted(drives) + " " +
                          prefix + Quoted(QV_BINARY);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    return RunCommand(command + " </dev/null");
  };
  const Case cases[] = {
      {"a backup within the root", {"C:\\data\\Note File.txt", "A:\\", "/b"}},
      {"a move into a folder", {"A:\\MOVE ME.TXT", "A:\\SUB", "/m"}},
      {"a move over a file of another folder", {"A:\\SUB\\X.TXT", "A:\\", "/m", "/k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int write = 1; write <= 6; ++write) {
      SCOPED_TRACE("killed at write " + std::to_string(write));
      // Start from the sound image again, or the damage of one kill would carry over into the
      // next.
      fs::copy_file(base, image, fs::copy_options::overwrite_existing);
      // The result is left unchecked on purpose: a run that makes fewer than `write` writes gets
      // no signal and simply finishes. Leak detection is off because LeakSanitizer does not work
      // under ptrace, which strace uses.
      run(c.args,
          "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=pwrite64 -e "
          "inject=pwrite64:signal=SIGKILL:when=" +
              std::to_string(write) + " ");
      const CommandResult fsck = CheckImage(image);
      EXPECT_TRUE(AtWorstLostClusters(fsck.output, image)) << fsck.output;
      fs::remove_all(root / "out");
      fs::create_directories(root / "out");
      // Reading comes before adding, so it meets the image just as the kill and the check left it.
      const CommandResult read = run({"A:\\*.*", "C:\\out", "/k"}, "");
      EXPECT_EQ(read.exitCode, 0) << read.output;
      const CommandResult added = run({"C:\\old", "A:\\SUB\\NEW.TXT", "/k"}, "");
      EXPECT_EQ(added.exitCode, 0) << added.output;
    }
  }
}

}  // namespace
}  // namespace qvtest
