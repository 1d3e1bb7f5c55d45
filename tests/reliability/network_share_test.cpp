// Drives on a real network share (sshfs served by a private sshd), with a
// second mount of the same share acting as another client that changes
// files behind the program's back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/counting_files.h"
#include "support/qv_run.h"
#include "support/ssh_share.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// The openat calls of a traced run, in order, from strace's output.
std::vector<std::string> OpenCalls(const fs::path& trace) {
  std::vector<std::string> calls;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.find("openat(") != std::string::npos) calls.push_back(line);
  }
  return calls;
}

// A caught signal right after the exclusive create of the hidden temporary
// on a share (where no unnamed file can be had) still removes it: the name
// is registered for removal before it is made. strace delivers SIGINT as
// that very open returns.
TEST(NetworkShare, ASignalJustAfterTheTemporaryIsMadeLeavesNothing) {
  if (system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  SshShare share;
  QV_REQUIRE_SHARE(share);
  TempDir dir;
  WriteFile(dir / "a.dat", Pattern(100000, 3));
  const std::string drives = "C=" + dir.str() + ";A=" + share.Mount().string();
  const auto run = [&](const std::string& strace) {
    const std::string command = "cd '" + dir.str() + "' && QV_DRIVES='" + drives +
                                "' ASAN_OPTIONS=detect_leaks=0 strace -qq " + strace +
                                " -e trace=openat " + QV_BINARY +
                                " a.dat a:\\\\ </dev/null >/dev/null 2>&1";
    return system(command.c_str());
  };
  // Which open makes the temporary.
  ASSERT_EQ(run("-o '" + (dir / "trace").string() + "'"), 0);
  const std::vector<std::string> calls = OpenCalls(dir / "trace");
  const auto made = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call.find(".qv-") != std::string::npos && call.find("O_CREAT") != std::string::npos;
  });
  ASSERT_NE(made, calls.end()) << "no temporary was made on the share";
  const auto number = std::to_string(made - calls.begin() + 1);
  fs::remove(share.Served() / "a.dat");

  const int status = run("-o /dev/null -e inject=openat:signal=SIGINT:when=" + number);
  EXPECT_NE(status, 0) << "the signal did not end the run";
  for (const auto& entry : fs::directory_iterator(share.Served())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".qv-", 0), std::string::npos)
        << entry.path() << " left behind";
  }
  EXPECT_EQ(ReadFile(dir / "a.dat"), Pattern(100000, 3));
}

// A drive on a mount whose client is gone (its folder answers ENOTCONN) has
// no disk in it.
TEST(NetworkShare, ADeadMountIsADriveNotReady) {
  SshShare share;
  QV_REQUIRE_SHARE(share);
  share.KillFirstClient();
  QvRun qv;
  WriteFile(qv.Drive('C') / "a.txt", "data");
  qv.MapDrive('A', share.Mount());
  qv.keys.Type("y");
  EXPECT_EQ(qv.Run({"a.txt", "a:\\new", "/y"}), 71) << qv.Text();
  EXPECT_EQ(qv.FindRow("Create directory"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("Disk not ready 71"), 0) << qv.Text();
}

// Ten small files in C:\\WORK, copied once to A:\\T3 on the share.
struct CopiedOnce {
  explicit CopiedOnce(SshShare& share) {
    for (int i = 0; i < 10; ++i) {
      WriteFile(qv.Drive('C') / "work" / Name(i), Pattern(4096, static_cast<unsigned>(i)));
    }
    qv.SetWorkingDirectory(qv.Drive('C') / "work");
    qv.MapDrive('A', share.Mount());
    fs::create_directories(share.Mount() / "t3");
    for (int i = 0; i < 10; ++i) {
      WriteFile(share.Mount() / "t3" / Name(i), "old " + std::to_string(i));
    }
  }
  static std::string Name(int i) { return "k00" + std::to_string(i) + ".bin"; }
  QvRun qv;
};

// The first mount has just looked at a target (its caches hold it), then the
// other client removes it: the target is simply absent, whatever the policy.
TEST(NetworkShare, ATargetRemovedByAnotherClientIsAbsent) {
  for (const char* policy : {"/k", "/s", "/b", "/p"}) {
    SCOPED_TRACE(policy);
    SshShare share;
    QV_REQUIRE_SHARE(share);
    CopiedOnce setup(share);
    QvRun& qv = setup.qv;
    ASSERT_TRUE(fs::exists(share.Mount() / "t3" / "k002.bin"));
    fs::remove(share.Mount2() / "t3" / "k002.bin");
    // /p: the files that are still there are skipped.
    for (int i = 0; i < 9; ++i) qv.keys.Type("s");

    EXPECT_EQ(qv.Run({"k00?.bin", "a:\\t3", policy}), 0) << qv.Text();
    EXPECT_TRUE(ReadFile(share.Served() / "t3" / "k002.bin") == Pattern(4096, 2)) << qv.Text();
    EXPECT_FALSE(fs::exists(share.Served() / "t3" / "k002.BAK"));
    EXPECT_EQ(qv.FindRow("k002.bin exists"), 0) << qv.Text();
    // The files still there are settled as the policy says.
    const std::string p = policy;
    const bool replaced = p == "/k" || p == "/b";
    EXPECT_TRUE(ReadFile(share.Served() / "t3" / "k009.bin") ==
                (replaced ? Pattern(4096, 9) : "old 9"));
    if (p == "/b") {
      EXPECT_EQ(ReadFile(share.Served() / "t3" / "k009.BAK"), "old 9");
    }
  }
}

// A target that the other client made under another letter case is found
// and asked about, as on a local disk: no second file beside it.
TEST(NetworkShare, ATargetAnotherClientMadeInOtherCaseIsAskedAbout) {
  SshShare share;
  QV_REQUIRE_SHARE(share);
  CopiedOnce setup(share);
  QvRun& qv = setup.qv;
  fs::remove(share.Mount() / "t3" / "k007.bin");
  WriteFile(share.Mount2() / "t3" / "K007.BIN", "made by another client");
  for (int i = 0; i < 10; ++i) qv.keys.Type("s");

  EXPECT_EQ(qv.Run({"k00?.bin", "a:\\t3"}), 0) << qv.Text();
  // Ten questions: K007.BIN is one of the existing targets.
  EXPECT_EQ(qv.keys.Waits(), 10) << qv.Text();
  EXPECT_FALSE(fs::exists(share.Served() / "t3" / "k007.bin"));
  EXPECT_EQ(ReadFile(share.Served() / "t3" / "K007.BIN"), "made by another client");
}

// A source that the other client removed after this one listed its folder
// (its listing still cached by sshfs) is a line of its own; the run goes on.
TEST(NetworkShare, ASourceAnotherClientRemovedIsNotDone) {
  SshShare share;
  QV_REQUIRE_SHARE(share);
  QvRun qv;
  qv.MapDrive('A', share.Mount());
  const fs::path target = qv.Drive('D');
  for (int i = 1; i <= 5; ++i) {
    WriteFile(share.Mount() / "s" / ("s" + std::to_string(i) + ".bin"), Pattern(5000, 1));
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(share.Mount() / "s"), {}), 5);
  fs::remove(share.Mount2() / "s" / "s3.bin");

  EXPECT_EQ(qv.Run({"a:\\s\\*.*", "d:"}), 5) << qv.Text();
  EXPECT_EQ(qv.sink.bells, 0);
  EXPECT_NE(qv.Row(qv.FindRow("s3.bin")).find("File not found"), std::string::npos) << qv.Text();
  for (const char* name : {"s1.bin", "s2.bin", "s4.bin", "s5.bin"}) {
    EXPECT_TRUE(fs::exists(target / name)) << name;
  }
  EXPECT_NE(qv.FindRow("4 file(s) copied"), 0) << qv.Text();
}

// The entries of a served folder once the FUSE client has settled: a file
// removed while the client's release of its last open is still on the way
// is renamed .fuse_hidden* and removed when the release arrives.
std::vector<std::string> SettledEntries(const fs::path& folder) {
  for (int wait = 0;; ++wait) {
    std::vector<std::string> names = EntriesOf(folder);
    const bool hidden = std::any_of(names.begin(), names.end(), [](const std::string& name) {
      return name.rfind(".fuse_hidden", 0) == 0;
    });
    if (!hidden || wait == 100) return names;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// One share mounted twice as two drives: the same file through each mount
// has another device and inode, and is still the same file. Copying or
// moving it onto itself, with any policy, loses nothing.
TEST(NetworkShare, OneShareMountedTwiceLosesNothing) {
  const struct {
    const char* source;
    const char* target;
    const char* options;
  } cases[] = {
      {"a:\\self\\x.bin", "b:\\self", "/k"},          {"a:\\self\\x.bin", "b:\\self", "/m/k"},
      {"a:\\self\\*.*", "b:\\self", "/m/k"},          {"a:\\self\\x.bin", "b:\\self\\x.bin", "/k"},
      {"a:\\self\\x.bin", "b:\\self\\x.bin", "/m/b"}, {"a:\\self", "b:\\self", "/m/s"},
  };
  SshShare share;
  QV_REQUIRE_SHARE(share);
  const std::string data = Pattern(300000, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.target + " " + c.options);
    WriteFile(share.Mount() / "self" / "x.bin", data);
    QvRun qv;
    qv.MapDrive('A', share.Mount());
    qv.MapDrive('B', share.Mount2());
    // Told as on a local disk: "Can't copy file onto itself" for a folder
    // onto itself, the error of a file named as its own target.
    const int code = qv.Run({c.source, c.target, c.options});
    EXPECT_TRUE(code == 4 || code == 111) << code << qv.Text();
    EXPECT_TRUE(ReadFile(share.Served() / "self" / "x.bin") == data) << qv.Text();
    EXPECT_EQ(SettledEntries(share.Served() / "self"), std::vector<std::string>{"x.bin"})
        << qv.Text();
  }
}

// A copy from one mount of a share to the other, over targets of the same
// names and lengths, writes nothing into the source folder: the mount table
// tells the two folders apart, no probe is made there.
TEST(NetworkShare, ACopyBetweenTwoMountsLeavesTheSourceFolderAlone) {
  SshShare share;
  QV_REQUIRE_SHARE(share);
  for (const char* folder : {"from", "to"}) {
    for (int i = 0; i < 3; ++i) {
      WriteFile(share.Served() / folder / ("f" + std::to_string(i) + ".bin"), Pattern(1000, 1));
    }
  }
  const fs::path source = share.Served() / "from";
  const fs::file_time_type before = fs::last_write_time(source);
  QvRun qv;
  qv.MapDrive('A', share.Mount());
  qv.MapDrive('B', share.Mount2());
  EXPECT_EQ(qv.Run({"a:\\from\\*.bin", "b:\\to", "/k"}), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("3 file(s) copied"), 0) << qv.Text();
  EXPECT_EQ(SettledEntries(source), (std::vector<std::string>{"f0.bin", "f1.bin", "f2.bin"}));
  EXPECT_TRUE(fs::last_write_time(source) == before) << "the source folder was written to";
}

// File services whose same-file test before a copy cannot tell two mounts
// of one share apart, as when a client's cache hides what that test looks
// for.
class BlindToTwoMounts : public CountingFileServices {
 public:
  using CountingFileServices::CountingFileServices;
  bool SameEntry(const std::string&, const std::string&) override { return false; }
};

// A move that copies a file onto itself through two mounts, unseen as such
// before the copy: the copy replaces the one file on the server, and the
// source is then not deleted (that would delete the copy). It counts as
// copied. A move into another folder of the share still moves.
TEST(NetworkShare, AMoveOntoItselfUnseenBeforeTheCopyKeepsTheFile) {
  const struct {
    const char* source;
    const char* target;
    const char* options;
    const char* counted;
    std::vector<std::string> left;  // in the served folder "self"
  } cases[] = {
      {"a:\\self\\x.bin", "b:\\self", "/m/k", "1 file(s) copied", {"x.bin"}},
      {"a:\\self\\*.*", "b:\\self", "/m/k", "1 file(s) copied", {"x.bin"}},
      {"a:\\self\\x.bin", "b:\\self\\x.bin", "/m/b", "1 file(s) copied", {"x.BAK", "x.bin"}},
      {"a:\\self\\x.bin", "b:\\other", "/m/k", "1 file(s) moved", {}},
  };
  const std::string data = Pattern(300000, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.target + " " + c.options);
    SshShare share;
    QV_REQUIRE_SHARE(share);
    WriteFile(share.Mount() / "self" / "x.bin", data);
    fs::create_directories(share.Mount() / "other");
    QvRun qv;
    qv.MapDrive('A', share.Mount());
    qv.MapDrive('B', share.Mount2());
    qv.wrapFiles = [](qv::FileServices& real) { return std::make_unique<BlindToTwoMounts>(real); };
    EXPECT_EQ(qv.Run({c.source, c.target, c.options}), 0) << qv.Text();
    const fs::path kept = c.left.empty() ? share.Served() / "other" : share.Served() / "self";
    EXPECT_TRUE(ReadFile(kept / "x.bin") == data) << qv.Text();
    EXPECT_NE(qv.FindRow(c.counted), 0) << qv.Text();
    // No probe stays behind.
    EXPECT_EQ(SettledEntries(share.Served() / "self"), c.left) << qv.Text();
  }
}

// The files under target names in `folder` that are neither the source nor
// the old target whole (hidden temporaries do not count: no name of the
// copy's).
std::string FilesUnlikeTheirSources(const fs::path& folder, const std::string& source,
                                    const std::string& old) {
  std::string unlike;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.' || !entry.is_regular_file()) continue;
    const std::string contents = ReadFile(entry.path());
    if (contents != source && contents != old) {
      unlike += " " + name + " (" + std::to_string(contents.size()) + " bytes)";
    }
  }
  return unlike;
}

// The server killed in the middle of a copy, over an old target and onto a
// new name: the run ends with an error, and no file under a target name is
// a part of the copy.
TEST(NetworkShare, AKilledServerLeavesNoPartialFileUnderATargetName) {
  const std::string data = Pattern(24 << 20, 8);
  for (const bool overOld : {true, false}) {
    for (const char* options : {"/k", "/b", "/m/k"}) {
      SCOPED_TRACE(std::string(options) + (overOld ? " over an old target" : ""));
      SshShare share;
      QV_REQUIRE_SHARE(share);
      QvRun qv;
      qv.MapDrive('A', share.Mount());
      WriteFile(qv.Drive('C') / "big.bin", data);
      if (overOld) WriteFile(share.Mount() / "big.bin", "old target");
      qv.keys.PressDuringCopy("", 6, [&] { share.KillServer(); });

      EXPECT_NE(qv.Run({"c:\\big.bin", "a:\\", options}), 0) << qv.Text();
      EXPECT_EQ(FilesUnlikeTheirSources(share.Served(), data, "old target"), "");
      // The old target stays whole: under its name, or as the backup made
      // before the copy began.
      if (overOld) {
        const bool backup = std::string(options) == "/b";
        EXPECT_EQ(ReadFile(share.Served() / (backup ? "big.BAK" : "big.bin")), "old target");
      }
      EXPECT_TRUE(ReadFile(qv.Drive('C') / "big.bin") == data);
    }
  }
}

// A share that fills up in the middle of a copy (another client takes the
// space after the free-space test; sshfs reports it as an I/O error).
TEST(NetworkShare, AFullShareLeavesNoPartialFileUnderATargetName) {
  TempDir dir;
  TmpfsMount small(dir / "small", "size=3m");
  QV_REQUIRE_MOUNT(small);
  const std::string data = Pattern(1536 << 10, 9);
  for (const bool overOld : {true, false}) {
    SCOPED_TRACE(overOld ? "over an old target" : "a new name");
    small.Empty();
    SshShare share(small.path());
    QV_REQUIRE_SHARE(share);
    QvRun qv;
    qv.MapDrive('A', share.Mount());
    WriteFile(qv.Drive('C') / "big.bin", data);
    if (overOld) WriteFile(share.Mount() / "big.bin", "old target");
    qv.keys.PressDuringCopy(
        "", 1, [&] { WriteFile(share.Mount2() / "filler", std::string(2 << 20, 'f')); });

    EXPECT_NE(qv.Run({"c:\\big.bin", "a:\\", "/k"}), 0) << qv.Text();
    fs::remove(small.path() / "filler");
    EXPECT_EQ(FilesUnlikeTheirSources(small.path(), data, "old target"), "");
    if (overOld) {
      EXPECT_EQ(ReadFile(small.path() / "big.bin"), "old target");
    }
  }
}

// Each file arrives with its own permissions and time, whatever mask the
// server puts on the files it creates (the mode a new file gets is the
// server's to decide, not this machine's umask).
TEST(NetworkShare, ModesAndTimesArriveExactlyWhateverTheServerMasks) {
  const mode_t modes[] = {0644, 0600, 0755, 0640, 0666, 0444};
  for (const int mask : {-1, 077, 0}) {
    SCOPED_TRACE("server umask " + std::to_string(mask));
    SshShare share(fs::path(), mask);
    QV_REQUIRE_SHARE(share);
    QvRun qv;
    qv.MapDrive('A', share.Mount());
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(50);
    for (size_t i = 0; i < std::size(modes); ++i) {
      const fs::path source = qv.Drive('C') / "m" / ("f" + std::to_string(i) + ".dat");
      WriteFile(source, Pattern(100, static_cast<unsigned>(i)));
      fs::last_write_time(source, when - std::chrono::minutes(i));
      ASSERT_EQ(chmod(source.c_str(), modes[i]), 0);
    }
    fs::create_directories(share.Mount() / "t");

    EXPECT_EQ(qv.Run({"c:\\m\\*.*", "a:\\t"}), 0) << qv.Text();
    for (size_t i = 0; i < std::size(modes); ++i) {
      const std::string name = "f" + std::to_string(i) + ".dat";
      SCOPED_TRACE(name);
      struct stat made {};
      ASSERT_EQ(stat((share.Served() / "t" / name).c_str(), &made), 0);
      EXPECT_EQ(made.st_mode & 07777, modes[i]);
      struct stat source {};
      ASSERT_EQ(stat((qv.Drive('C') / "m" / name).c_str(), &source), 0);
      // The share carries whole seconds.
      EXPECT_EQ(made.st_mtim.tv_sec, source.st_mtim.tv_sec);
    }
  }
}

// A target name the other client takes after this one found it free (the
// answer still fresh): the copy's exclusive naming finds it, and the policy
// decides about it as about any existing target.
TEST(NetworkShare, ANameTakenAfterItWasFoundFreeIsNotOverwritten) {
  for (const char* policy : {"/s", "/b"}) {
    SCOPED_TRACE(policy);
    SshShare share;
    QV_REQUIRE_SHARE(share);
    QvRun qv;
    qv.MapDrive('A', share.Mount());
    WriteFile(qv.Drive('C') / "k.bin", "ours");
    fs::create_directories(share.Mount() / "t");
    qv.keys.PressDuringCopy("", 0, [&] { WriteFile(share.Mount2() / "t" / "k.bin", "theirs"); });

    qv.Run({"c:\\k.bin", "a:\\t", policy});
    const bool backup = std::string(policy) == "/b";
    EXPECT_EQ(ReadFile(share.Served() / "t" / (backup ? "k.BAK" : "k.bin")), "theirs") << qv.Text();
    if (backup) {
      EXPECT_EQ(ReadFile(share.Served() / "t" / "k.bin"), "ours");
    }
  }
}

}  // namespace
}  // namespace qvtest
