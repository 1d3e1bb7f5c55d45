/*
 * Runs PosixFileServices with DOS names over real temporary folders and checks the outcome from
 * the host's side with std::filesystem, stat and ReadFile. The fixture maps the drives, and
 * FindTest adds a folder holding many kinds of entry for the searches. New files take the path
 * CreatePending, then writing through Handle(), then Commit with a rule for what may be replaced.
 * Failures are compared as DOS error numbers through DosErrorOf. Tests that need a second or a
 * full file system mount a tmpfs and skip where that fails.
 */
#include "platform/hostfs/posix_file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/fs/dos_error.h"
#include "platform/fs/listed_name.h"
#include "platform/hostfs/directory_search.h"
#include "support/dos_error_of.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using qvtest::Pattern;
using qvtest::ReadFile;
using qvtest::TempDir;
using qvtest::WriteFile;

// The mask keeps the set-user-ID, set-group-ID and sticky bits beside the permissions, so a copy
// that wrongly carried one shows up. A failed stat records a test failure and yields 0.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A failing ASSERT leaves just this helper; the calling test runs on, marked as failed.
void MakeFifo(const fs::path& path) {
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
}

// A small tmpfs, where the test may mount one (as root); tests that need a
// file system of their own skip otherwise.
class TmpfsMount {
 public:
  // A mount that fails throws nothing: it is noted in mounted_ so that the test can skip or choose
  // another way. The folder exists in either case.
  TmpfsMount(const fs::path& where, const std::string& options) : where_(where) {
    fs::create_directories(where);
    mounted_ = mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TmpfsMount() {
    // The fixture's `files` outlives a mount made in a test body and may still hold a folder of it
    // open. MNT_DETACH takes the mount off the tree regardless, before the temporary folder
    // beneath it is destroyed.
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same place a second time.
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

// GTEST_SKIP returns from the function it stands in, so this belongs directly in the test body;
// inside a helper the test would carry on.
#define REQUIRE_MOUNT(m) \
  if (!(m).mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)"

// Drive D: is a fresh directory and the current drive; E: another one;
// M: is mapped onto a directory that does not exist.
class FileServicesTest : public ::testing::Test {
 protected:
  // Starting in the folder that D: stands for makes D: the current drive, at its root.
  FileServicesTest() : files(Drives(), d.str()) {}

  DriveMap Drives() {
    DriveMap map;
    map.Map('D', d.str());
    map.Map('E', e.str());
    // M: is mapped but has no folder behind it, which raises kDiskNotReady; a letter with no
    // mapping, such as Q:, raises kDeviceUnavailable. Tests below rely on the two being told
    // apart.
    map.Map('M', (d / "no-such-drive").string());
    return map;
  }

  // The order of these members matters: Drives() reads `d` and `e` while `files` is being built,
  // so both must come before it. On the way out `files` goes first, while its folders still exist.
  TempDir d;
  TempDir e;
  PosixFileServices files;
};

// --- Directory search -------------------------------------------------------

class FindTest : public FileServicesTest {
 protected:
  // These files hold their own names as contents, which fixes their lengths: b.txt is 5 bytes
  // long, and so is link.txt when followed. The last name is not valid UTF-8 and must come through
  // byte for byte.
  FindTest() {
    for (const char* name : {"b.txt", "A.TXT", "c.doc", ".hidden", "\xFF\xFE.txt"}) {
      WriteFile(d / name, name);
    }
    fs::create_directory(d / "sub");
    fs::create_directory(d / ".hdir");
    WriteFile(d / "sub/inner.txt", "x");
    MakeFifo(d / "pipe");
    fs::create_symlink(d / "b.txt", d / "link.txt");
    fs::create_symlink(d / "nowhere", d / "dead.txt");
  }

  // The first name of a search with the files' lengths or without them.
  std::string Start(const std::string& mask, int attributes, bool lengths) {
    return lengths ? files.FindFirst(mask, attributes) : files.FindFirstNamesOnly(mask, attributes);
  }

  // Collects a whole search; an empty name ends it. `files` keeps one search at a time, so calling
  // this drops a search already in progress.
  std::vector<std::string> FindAll(const std::string& mask, int attributes, bool lengths = true) {
    std::vector<std::string> names;
    for (std::string name = Start(mask, attributes, lengths); !name.empty();
         name = files.FindNext()) {
      names.push_back(name);
    }
    return names;
  }
};

TEST_F(FindTest, AttributeMasksChooseTheKindsOfEntry) {
  using Names = std::vector<std::string>;
  const std::string odd = "\xFF\xFE.txt";
  // The attribute number adds kinds to the plain files: 2 hidden, 4 system (FIFOs and dead links
  // here), 16 folders. An entry needs every bit that applies to it: ".hdir" is missing under 16
  // and under 2, and appears under 18 = 16 + 2.
  const struct {
    const char* mask;
    int attributes;
    Names names;
  } cases[] = {
      {"D:\\*.*", 0, {"A.TXT", "b.txt", "c.doc", "link.txt", odd}},
      {"D:\\*.*", 16, {"A.TXT", "b.txt", "c.doc", "link.txt", "sub", odd}},
      {"D:\\*.*", 2, {".hidden", "A.TXT", "b.txt", "c.doc", "link.txt", odd}},
      {"D:\\*.*", 4, {"A.TXT", "b.txt", "c.doc", "dead.txt", "link.txt", "pipe", odd}},
      {"D:\\*.*", 18, {".hdir", ".hidden", "A.TXT", "b.txt", "c.doc", "link.txt", "sub", odd}},
      {"D:\\*.TXT", 0, {"A.TXT", "b.txt", "link.txt", odd}},
      {"D:\\*", 16, {"sub"}},
      {"D:\\*", 20, {"pipe", "sub"}},
      {"D:\\*", 0, {}},
      // A mask ending in ":" or "\" searches "*.*" there.
      {"D:\\", 0, {"A.TXT", "b.txt", "c.doc", "link.txt", odd}},
      {"D:", 0, {"A.TXT", "b.txt", "c.doc", "link.txt", odd}},
      {"D:\\SUB\\", 0, {"inner.txt"}},
      {"*.DOC", 0, {"c.doc"}},
      {"d:\\sub\\I*.*", 0, {"inner.txt"}},
      // A missing directory has nothing in it.
      {"D:\\MISSING\\*.*", 22, {}},
      {"D:\\A.TXT\\*.*", 22, {}},
  };
  // A search that needs no lengths finds and skips the same entries.
  for (const bool lengths : {true, false}) {
    for (const auto& c : cases) {
      EXPECT_EQ(FindAll(c.mask, c.attributes, lengths), c.names)
          << c.mask << " " << c.attributes << (lengths ? "" : " names only");
    }
  }
}

// Every regular file comes with its length, unless the caller needs none;
// whatever is looked at anyway (a link) still tells the length it leads to.
TEST_F(FindTest, LengthsAreTheFilesOwnUnlessLeftOut) {
  // Six bytes, unlike the 5 of b.txt, so a length carried over from another entry would be
  // noticed.
  WriteFile(d / "ro.dat", "sixsix");
  fs::permissions(d / "ro.dat", fs::perms::owner_read | fs::perms::group_read);
  // -1 means the length was not looked up and is distinct from an empty 0. link.txt has 5 in both
  // columns because finding out where a link leads reports the length along the way.
  const struct {
    const char* name;
    int64_t length;
    int64_t namesOnly;
  } cases[] = {
      {"b.txt", 5, -1},   {"ro.dat", 6, -1}, {"link.txt", 5, 5},
      {"dead.txt", 0, 0}, {"sub", 0, 0},     {"pipe", 0, 0},
  };
  for (const bool lengths : {true, false}) {
    std::map<std::string, int64_t> found;
    for (std::string name = Start("D:\\*.*", 22, lengths); !name.empty(); name = files.FindNext()) {
      // FoundSize speaks of the name found last, so it has to be read before FindNext moves on.
      found[name] = files.FoundSize();
    }
    for (const auto& c : cases) {
      // Checked first because found[...] would insert a 0 for an absent name, and the rows that
      // expect 0 would pass.
      ASSERT_TRUE(found.count(c.name)) << c.name;
      EXPECT_EQ(found[c.name], lengths ? c.length : c.namesOnly) << c.name << " " << lengths;
    }
  }
}

// A directory read that does not tell an entry's type (some file systems
// never do) leaves it to a look at the entry, as for a link.
TEST_F(FindTest, AnEntryOfUntoldTypeIsLookedAt) {
  const int folder = open(d.str().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  // `type` plays the part of what the directory read reports. b.txt told as DT_REG without lengths
  // is not looked at and gives -1; told as DT_UNKNOWN it is looked at in any case and gives 5. A
  // name that is gone by the time of the look comes out like a dead link: S_IFLNK, length 0,
  // perhaps a link.
  const struct {
    const char* name;
    unsigned char type;
    bool lengths;
    mode_t kind;
    int64_t length;
    bool maybeLink;
  } cases[] = {
      {"b.txt", DT_UNKNOWN, false, S_IFREG, 5, true},
      {"b.txt", DT_UNKNOWN, true, S_IFREG, 5, true},
      {"sub", DT_UNKNOWN, false, S_IFDIR, 0, true},
      {"pipe", DT_UNKNOWN, false, S_IFIFO, 0, true},
      {"dead.txt", DT_UNKNOWN, true, S_IFLNK, 0, true},
      {"link.txt", DT_LNK, false, S_IFREG, 5, true},
      {"b.txt", DT_REG, true, S_IFREG, 5, false},
      {"b.txt", DT_REG, false, S_IFREG, -1, false},
      {"gone.txt", DT_REG, true, S_IFLNK, 0, true},
  };
  for (const auto& c : cases) {
    const EntryFacts facts = FactsOfEntry(folder, c.name, c.type, c.lengths);
    // int{} makes the type print as a number; an unsigned char would print as a character.
    EXPECT_EQ(facts.mode & S_IFMT, c.kind) << c.name << " " << int{c.type};
    EXPECT_EQ(facts.length, c.length) << c.name << " " << int{c.type};
    EXPECT_EQ(facts.maybeLink, c.maybeLink) << c.name << " " << int{c.type};
  }
  close(folder);
}

TEST_F(FindTest, OrderIgnoresCaseAndBreaksTiesByBytes) {
  TempDir dir;
  for (const char* name : {"b", "a", "B", "A", "c.TXT", "C.txt", "_x"}) WriteFile(dir / name, "");
  DriveMap map;
  map.Map('X', dir.str());
  PosixFileServices other(map, "/");
  std::vector<std::string> names;
  for (auto n = other.FindFirst("X:\\*.*", 0); !n.empty(); n = other.FindNext()) names.push_back(n);
  // "_" (0x5F) lies between the upper-case letters (from 0x41) and the lower-case ones (from
  // 0x61), so its first place shows that names are compared in lower case. Names equal that way
  // fall back to their bytes: "A" before "a", "C.txt" before "c.TXT".
  EXPECT_EQ(names, (std::vector<std::string>{"_x", "A", "a", "B", "b", "C.txt", "c.TXT"}));
}

TEST_F(FindTest, ASearchInProgressSurvivesOtherCalls) {
  const std::vector<std::string> all = FindAll("D:\\*.*", 0);
  // Fatal on purpose, since all[0] to all[4] are used below.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(files.FindFirst("D:\\*.*", 0), all[0]);
  EXPECT_EQ(files.FindNext(), all[1]);
  EXPECT_TRUE(files.Exists("D:\\c.doc"));
  // Exists takes the mask as a literal name, and no file is called "*.*".
  EXPECT_FALSE(files.Exists("D:\\*.*"));
  EXPECT_EQ(files.FileSize("D:\\b.txt"), 5);
  // new.txt matches the mask and would sort between link.txt and the last name, yet the remaining
  // results do not include it: the search delivers what it found when it started.
  files.CreatePending("D:\\new.txt")->Commit(ReplaceRule::Nothing);
  files.ChangeDirectory("D:\\SUB");
  EXPECT_EQ(files.GetAttributes("D:\\sub").dosBits, attr::kDirectory);
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.OpenRead("D:\\missing"); }), err::kFileNotFound);
  EXPECT_EQ(files.FindNext(), all[2]);
  EXPECT_EQ(files.FindNext(), all[3]);
  EXPECT_EQ(files.FindNext(), all[4]);
  EXPECT_EQ(files.FindNext(), "");
  // Asking again after the end gives the empty name again instead of an error.
  EXPECT_EQ(files.FindNext(), "");
}

// The search tells which listed names are no links, so a move within one
// file system needs no look at each source; every other name is asked.
TEST_F(FindTest, TheListingTellsWhichNamesAreNoLinks) {
  FindAll("D:\\*.TXT", 0);
  // False does not mean "a link": c.doc, inner.txt and the typed b.txt are plain files. It means
  // that this listing cannot vouch for the name, so the caller has to look for itself.
  const struct {
    std::string name;
    bool noLink;
  } cases[] = {
      {qv::WithListedName("D:\\", "b.txt"), true},
      {qv::WithListedName("D:\\", "A.TXT"), true},
      {qv::WithListedName("D:\\", "link.txt"), false},        // a link
      {qv::WithListedName("D:\\", "c.doc"), false},           // outside the mask
      {qv::WithListedName("D:\\sub\\", "inner.txt"), false},  // another folder
      {"D:\\b.txt", false},                                   // typed, not listed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files.ListedAsNoLink(c.name), c.noLink);
  }
  // A search elsewhere replaces what the first one told.
  FindAll("D:\\sub\\*.*", 0);
  EXPECT_FALSE(files.ListedAsNoLink(qv::WithListedName("D:\\", "b.txt")));
}

// A drive that cannot be used raises an error, unlike a folder missing on a good drive, which the
// table above expects to be searched as empty.
TEST_F(FindTest, DriveProblemsRaiseTheirNumbers) {
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.FindFirst("Q:\\*.*", 0); }), err::kDeviceUnavailable);
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.FindFirst("M:\\*.*", 0); }), err::kDiskNotReady);
  // A failed start leaves no search behind.
  files.FindFirst("D:\\*.*", 0);
  EXPECT_NE(qvtest::DosErrorOf([&] { files.FindFirst("Q:\\*.*", 0); }), 0);
  EXPECT_EQ(files.FindNext(), "");
}

TEST_F(FindTest, NeverOpensAFifo) {
  // A FIFO without a writer would hang an open for reading; fail loudly instead.
  alarm(20);
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.OpenRead("D:\\pipe"); }), err::kPermissionDenied);
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.FileSize("D:\\pipe"); }), err::kPermissionDenied);
  // A FIFO does not exist as far as Exists is concerned, while GetAttributes reports it as a
  // system entry.
  EXPECT_FALSE(files.Exists("D:\\pipe"));
  EXPECT_EQ(files.GetAttributes("D:\\pipe").dosBits, attr::kSystem);
  // Without this the pending SIGALRM would end the whole test program later, in the middle of some
  // other test.
  alarm(0);
  struct stat info {};
  // lstat shows that the entry is still the FIFO itself and was not replaced by a call above.
  ASSERT_EQ(lstat((d / "pipe").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// --- Names taken literally, existence, sizes --------------------------------

TEST_F(FileServicesTest, ExistsTakesTheNameLiterally) {
  WriteFile(d / "a*.txt", "star");
  WriteFile(d / "ab.txt", "ab");
  WriteFile(d / ".profile", "");
  fs::create_directory(d / "Dir");
  fs::create_symlink(d / "nowhere", d / "dead");
  // "D:\a?.txt" as a mask would match both "a*.txt" and "ab.txt"; taken literally it names
  // nothing. Hidden files and dead links count as absent, folders as present. A bad drive or an
  // impossible name answers false here, where other calls raise an error.
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"D:\\a*.txt", true},      {"D:\\A*.TXT", true},     {"D:\\b*.txt", false},
      {"D:\\a?.txt", false},     {"D:\\ab.txt", true},     {"D:\\DIR", true},
      {"D:\\dir\\", true},       {"D:\\", true},           {"D:", true},
      {"D:\\.profile", false},   {"D:\\dead", false},      {"D:\\missing", false},
      {"D:\\missing\\x", false}, {"D:\\ab.txt\\x", false}, {"Q:\\ab.txt", false},
      {"M:\\ab.txt", false},     {"D:\\a/b", false},       {"1:\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(files.Exists(c.name), c.exists) << c.name;
}

TEST_F(FileServicesTest, FileSizeComesFromMetadataAndCreatesNothing) {
  {
    const int fd = open((d / "big").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, int64_t{5} << 30), 0);  // sparse, past 32 bits
    close(fd);
  }
  WriteFile(d / "small", "12345");
  // 5 GiB is 5368709120; cut to 32 bits it would read as 1073741824.
  EXPECT_EQ(files.FileSize("D:\\BIG"), int64_t{5} << 30);
  EXPECT_EQ(files.FileSize("d:\\small"), 5);
  fs::create_directory(d / "dir");
  // kFileNotFound means that the folder is there and the name is not. kPathNotFound means that the
  // way to it fails, be it a missing folder or a plain file used as one.
  const struct {
    const char* name;
    int error;
  } cases[] = {
      {"D:\\missing", err::kFileNotFound},  {"D:\\nodir\\missing", err::kPathNotFound},
      {"D:\\small\\x", err::kPathNotFound}, {"D:\\dir", err::kPathFileAccess},
      {"Q:\\x", err::kDeviceUnavailable},   {"M:\\x", err::kDiskNotReady},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qvtest::DosErrorOf([&] { files.FileSize(c.name); }), c.error) << c.name;
  }
  EXPECT_FALSE(fs::exists(d / "missing"));
  EXPECT_FALSE(fs::exists(d / "nodir"));
}

// --- Open, create and the handle --------------------------------------------

TEST_F(FileServicesTest, OpenReadNeverCreates) {
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.OpenRead("D:\\GONE.TXT"); }), err::kFileNotFound);
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.OpenRead("D:\\NODIR\\GONE.TXT"); }), err::kPathNotFound);
  // An empty folder also rules out a leftover under some other name.
  EXPECT_TRUE(fs::is_empty(d.path()));
}

TEST_F(FileServicesTest, OpenReadReadsAReadOnlyFileAndADirectoryIsRefused) {
  WriteFile(d / "ro.txt", "read me");
  fs::permissions(d / "ro.txt", fs::perms::owner_read);
  auto handle = files.OpenRead("D:\\RO.TXT");
  std::vector<uint8_t> data(100);
  // The buffer is larger than the file, so the read comes back short with 7, and AtEnd already
  // holds without another read.
  EXPECT_EQ(handle->Read(data), 7u);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 7), "read me");
  EXPECT_TRUE(handle->AtEnd());
  // The handle came from OpenRead, so writing is refused whatever the file's own permissions are.
  EXPECT_EQ(qvtest::DosErrorOf([&] { handle->Write(std::span<const uint8_t>(data.data(), 1)); }),
            err::kPathFileAccess);
  handle->Close();
  fs::create_directory(d / "dir");
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.OpenRead("D:\\dir"); }), err::kPathFileAccess);
}

TEST_F(FileServicesTest, ANewFileReplacesAnExistingOneUnderItsOwnSpelling) {
  WriteFile(d / "Target.Txt", "old contents");
  auto pending = files.CreatePending("D:\\TARGET.TXT");
  const std::string text = "new";
  pending->Handle().Write(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), 3));
  // The replaced file keeps its spelling on disk: the contents change under "Target.Txt", and no
  // "TARGET.TXT" appears beside it. A new name, as below, is created as it was typed.
  pending->Commit(ReplaceRule::WritableFile);
  EXPECT_EQ(ReadFile(d / "Target.Txt"), "new");
  EXPECT_FALSE(fs::exists(d / "TARGET.TXT"));

  files.CreatePending("D:\\Fresh.TXT")->Commit(ReplaceRule::Nothing);
  EXPECT_TRUE(fs::exists(d / "Fresh.TXT"));
  fs::create_directory(d / "dir");
  // A missing folder is reported by CreatePending itself, before there is anything to commit.
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.CreatePending("D:\\nodir\\x"); }), err::kPathNotFound);
  // A folder is not replaced even under a rule that lets an existing file go.
  EXPECT_EQ(qvtest::DosErrorOf(
                [&] { files.CreatePending("D:\\dir")->Commit(ReplaceRule::WritableFile); }),
            err::kFileExists);
}

TEST_F(FileServicesTest, HandleReadsSeeksAndKnowsItsEnd) {
  const std::string data = Pattern(1000);
  WriteFile(d / "f", data);
  auto handle = files.OpenRead("D:\\f");
  EXPECT_EQ(handle->Length(), 1000);
  EXPECT_FALSE(handle->AtEnd());
  // 990 of 1000 leaves 10 bytes, so the 64-byte read below is cut short at the end of the file.
  handle->Seek(990);
  std::vector<uint8_t> tail(64);
  EXPECT_EQ(handle->Read(tail), 10u);
  EXPECT_EQ(std::string(tail.begin(), tail.begin() + 10), data.substr(990));
  EXPECT_TRUE(handle->AtEnd());
  EXPECT_EQ(handle->Read(tail), 0u);
  handle->Close();
  // Closing twice is allowed; using the handle afterwards raises an error.
  handle->Close();
  EXPECT_EQ(qvtest::DosErrorOf([&] { handle->Length(); }), err::kPathFileAccess);
}

// A source without a host descriptor, so the copy must go through a buffer.
class MemorySource : public FileHandle {
 public:
  explicit MemorySource(std::string data) : data_(std::move(data)) {}
  size_t Read(std::span<uint8_t> out) override {
    // pos_ must not lie beyond the end of data_: the subtraction is unsigned and would wrap
    // around.
    const size_t n = std::min(out.size(), data_.size() - pos_);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
    pos_ += n;
    return n;
  }
  void Write(std::span<const uint8_t>) override {}
  // This class serves as a source, so the writing side does nothing and reports nothing copied.
  size_t CopyFrom(FileHandle&, size_t) override { return 0; }
  void Seek(int64_t offset) override { pos_ = static_cast<size_t>(offset); }
  int64_t Length() override { return static_cast<int64_t>(data_.size()); }
  bool AtEnd() override { return pos_ >= data_.size(); }
  FileTime GetTime() override { return {}; }
  void SetTime(const FileTime&) override {}
  PermissionMode PermissionBits() override { return 0644; }
  void SetPermissionBits(PermissionMode) override {}
  void Sync() override {}
  void Close() override {}

 private:
  std::string data_;
  size_t pos_ = 0;
};

// Counts the steps that moved something; the 0 that ends the loop is not counted. 100000 bytes
// make three steps of 32256 and one of 3232, hence the 4 expected below.
size_t CopyAll(FileHandle& to, FileHandle& from) {
  size_t blocks = 0;
  while (to.CopyFrom(from, 32256) != 0) ++blocks;
  return blocks;
}

TEST_F(FileServicesTest, CopyFromMovesEveryByteInBlocks) {
  const std::string data = Pattern(100000, 7);
  WriteFile(d / "source", data);
  {
    auto source = files.OpenRead("D:\\source");
    auto target = files.CreatePending("D:\\target");
    EXPECT_EQ(CopyAll(target->Handle(), *source), 4u);
    EXPECT_TRUE(source->AtEnd());
    // Sync works on the file while it is still pending, before Commit gives it its name.
    target->Handle().Sync();
    target->Commit(ReplaceRule::Nothing);
  }
  EXPECT_EQ(ReadFile(d / "target"), data);

  MemorySource memory(data);
  auto target = files.CreatePending("D:\\from-memory");
  EXPECT_EQ(CopyAll(target->Handle(), memory), 4u);
  target->Commit(ReplaceRule::Nothing);
  EXPECT_EQ(ReadFile(d / "from-memory"), data);
}

// Through the buffer a long step goes in pieces; the step still moves all
// it was asked for, and no more than the source holds.
TEST_F(FileServicesTest, ABufferedStepLongerThanItsPiecesMovesItWhole) {
  const size_t piece = 128 << 10;
  // One byte below a piece, exactly one, and three pieces with a rest. The last size, 393233,
  // moves 262144 in the first step and 131089 in the second; the two smaller ones fit in the first
  // step and leave 0 for the second.
  for (const size_t size : {piece - 1, piece, 3 * piece + 17}) {
    SCOPED_TRACE(size);
    const std::string data = Pattern(size, 5);
    MemorySource memory(data);
    auto target = files.CreatePending("D:\\pieces");
    EXPECT_EQ(target->Handle().CopyFrom(memory, 2 * piece), std::min(size, 2 * piece));
    EXPECT_EQ(target->Handle().CopyFrom(memory, 8 << 20), size - std::min(size, 2 * piece));
    EXPECT_EQ(target->Handle().CopyFrom(memory, 8 << 20), 0u);
    // The later rounds replace the file of the round before, which ReplaceRule::Nothing would
    // refuse.
    target->Commit(ReplaceRule::AnyFile);
    // Compared inside EXPECT_TRUE so that a failure does not print hundreds of kilobytes.
    EXPECT_TRUE(ReadFile(d / "pieces") == data);
  }
}

TEST_F(FileServicesTest, CopyFromWorksAcrossFileSystems) {
  TmpfsMount other(d / "other", "size=4m");
  REQUIRE_MOUNT(other);
  const std::string data = Pattern(200000, 3);
  WriteFile(e / "source", data);
  // E: lies outside the mount, so the bytes cross from one file system to another even though the
  // target's drive letter is D:.
  auto source = files.OpenRead("E:\\source");
  auto target = files.CreatePending("D:\\other\\copy");
  CopyAll(target->Handle(), *source);
  target->Commit(ReplaceRule::Nothing);
  EXPECT_EQ(ReadFile(d / "other/copy"), data);
}

// A new file takes a large copy through the run's pipe where both file
// systems suit it (a tmpfs always; the test's own folder where it is ext or
// tmpfs), in steps as the copy makes them (a first block off a page
// boundary, then the rest), within one file system and across two.
TEST_F(FileServicesTest, ANewFileTakesLargeCopiesWhole) {
  TmpfsMount ram(d / "ram", "size=16m");
  REQUIRE_MOUNT(ram);
  // The four pairs are disk to disk, disk to tmpfs, tmpfs to disk and tmpfs to tmpfs.
  const struct {
    const char* from;
    const char* to;
    fs::path copy;
  } places[] = {{"E:\\source", "D:\\copy", d / "copy"},
                {"E:\\source", "D:\\ram\\copy", d / "ram/copy"},
                {"D:\\ram\\source", "D:\\copy", d / "copy"},
                {"D:\\ram\\source", "D:\\ram\\copy", d / "ram/copy"}};
  for (const auto& place : places) {
    for (const size_t length :
         {size_t{128} << 10, (size_t{1} << 20) + 32256, (size_t{3} << 20) + 17}) {
      SCOPED_TRACE(std::string(place.from) + " -> " + place.to + ", " + std::to_string(length));
      // The length seeds the pattern, so contents left over from another round could not pass for
      // this one's.
      const std::string data = Pattern(length, static_cast<unsigned>(length));
      WriteFile(e / "source", data);
      WriteFile(d / "ram/source", data);
      // Commit below refuses an existing name, and each target is written once per length.
      fs::remove(place.copy);
      auto source = files.OpenRead(place.from);
      auto pending = files.CreatePending(place.to);
      // 32256 is 7 pages of 4096 and 3584 bytes, so the second step starts in the middle of a
      // page. With the middle length that step is exactly 1 MiB.
      EXPECT_EQ(pending->Handle().CopyFrom(*source, 32256), 32256u);
      EXPECT_EQ(pending->Handle().CopyFrom(*source, length - 32256), length - 32256);
      pending->Commit(ReplaceRule::Nothing);
      EXPECT_TRUE(ReadFile(place.copy) == data);
    }
  }
}

TEST_F(FileServicesTest, AFullDiskIsError61) {
  TmpfsMount small(d / "small", "size=64k");
  REQUIRE_MOUNT(small);
  const std::string data = Pattern(1 << 20);
  auto target = files.CreatePending("D:\\small\\big");
  EXPECT_EQ(qvtest::DosErrorOf([&] {
              target->Handle().Write(std::span<const uint8_t>(
                  reinterpret_cast<const uint8_t*>(data.data()), data.size()));
            }),
            err::kDiskFull);
  // The same error has to come from the other way of filling a file, CopyFrom with a host file as
  // its source. 1 MiB cannot fit into 64 KiB whichever way it arrives.
  WriteFile(d / "source", data);
  auto source = files.OpenRead("D:\\source");
  auto second = files.CreatePending("D:\\small\\second");
  EXPECT_EQ(qvtest::DosErrorOf([&] { CopyAll(second->Handle(), *source); }), err::kDiskFull);
}

TEST_F(FileServicesTest, SetTimeCarriesTheModificationTimeToTheNanosecond) {
  const FileTime when{1234567890, 123456789};
  auto pending = files.CreatePending("D:\\f");
  struct stat before {};
  // Taken from the open descriptor, because the file does not stand under its final name before
  // Commit.
  ASSERT_EQ(fstat(pending->Handle().Native(), &before), 0);
  pending->Handle().SetTime(when);
  EXPECT_EQ(pending->Handle().GetTime(), when);
  // The time is set before the commit, so this also checks that Commit leaves it alone.
  pending->Commit(ReplaceRule::Nothing);
  struct stat after {};
  ASSERT_EQ(stat((d / "f").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, when.seconds);
  EXPECT_EQ(after.st_mtim.tv_nsec, when.nanoseconds);
  // SetTime is meant to change the modification time alone; the access time stays what it was at
  // creation.
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
  EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
  EXPECT_EQ(files.OpenRead("D:\\f")->GetTime(), when);
}

// --- Attributes -------------------------------------------------------------

TEST_F(FileServicesTest, AttributesReadTheHostsFacts) {
  WriteFile(d / "plain", "");
  WriteFile(d / "ro", "");
  WriteFile(d / ".hidden", "");
  fs::create_directory(d / "dir");
  MakeFifo(d / "fifo");
  fs::create_symlink(d / "nowhere", d / "dead");
  // Set explicitly, since the mode of a newly written file depends on the umask.
  chmod((d / "plain").c_str(), 0640);
  chmod((d / "ro").c_str(), 0444);
  // A dead link and a FIFO have attributes although Exists denies both, so a missing name is not
  // the same as an entry that cannot be read.
  const struct {
    const char* name;
    int bits;
  } cases[] = {
      {"D:\\PLAIN", 0},
      {"D:\\ro", attr::kReadOnly},
      {"D:\\.hidden", attr::kHidden},
      {"D:\\dir", attr::kDirectory},
      {"D:\\fifo", attr::kSystem},
      {"D:\\dead", attr::kSystem},
  };
  for (const auto& c : cases) EXPECT_EQ(files.GetAttributes(c.name).dosBits, c.bits) << c.name;
  const FileAttributes plain = files.GetAttributes("D:\\plain");
  // The host's own mode travels beside the DOS bits, so a copy can carry 0640 exactly, which the
  // DOS bits alone cannot express.
  EXPECT_TRUE(plain.hasHostMode);
  EXPECT_EQ(plain.hostMode, 0640u);
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.GetAttributes("D:\\missing"); }), err::kFileNotFound);
}

TEST_F(FileServicesTest, SetAttributesAppliesPermissions) {
  WriteFile(d / "f", "");
  // With a host mode (third field true) that mode is applied, minus the set-ID bits: 06755 gives
  // 0755. Without one, just the write bits move: read-only takes them from everyone, 0664 to 0444,
  // and clearing it gives write back to the owner alone, 0444 to 0644 and 0400 to 0600.
  const struct {
    mode_t start;
    FileAttributes attributes;
    mode_t result;
  } cases[] = {
      {0644, FileAttributes{0, 0640, true}, 0640},
      {0644, FileAttributes{attr::kReadOnly, 0444, true}, 0444},
      // A copy never carries set-user-ID or set-group-ID.
      {0644, FileAttributes{0, 06755, true}, 0755},
      {0664, FileAttributes{attr::kReadOnly, 0, false}, 0444},
      {0444, FileAttributes::Cleared(), 0644},
      {0400, FileAttributes{attr::kArchive, 0, false}, 0600},
  };
  for (const auto& c : cases) {
    // Reset for each row, since the result without a host mode depends on the mode before.
    chmod((d / "f").c_str(), c.start);
    files.SetAttributes("D:\\F", c.attributes);
    EXPECT_EQ(ModeOf(d / "f"), c.result) << std::oct << c.start << " -> " << c.result;
  }
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.SetAttributes("D:\\missing", {}); }),
            err::kFileNotFound);
}

// --- Delete, rename, directories --------------------------------------------

TEST_F(FileServicesTest, DeleteFileRemovesExactlyThatName) {
  WriteFile(d / "a*.txt", "");
  WriteFile(d / "ab.txt", "");
  WriteFile(d / ".hidden", "");
  fs::create_directory(d / "dir");
  // As a mask this would take ab.txt too; as a name it removes just "a*.txt", found regardless of
  // case.
  files.DeleteFile("D:\\A*.TXT");
  EXPECT_FALSE(fs::exists(d / "a*.txt"));
  EXPECT_TRUE(fs::exists(d / "ab.txt"));
  // Hidden files can be deleted by name, although Exists does not admit to them.
  files.DeleteFile("D:\\.hidden");
  EXPECT_FALSE(fs::exists(d / ".hidden"));
  // The first row repeats the name deleted above: with "a*.txt" gone, the call must fail and not
  // fall back to matching ab.txt.
  const struct {
    const char* name;
    int error;
  } cases[] = {
      {"D:\\a*.txt", err::kFileNotFound},   {"D:\\?b.txt", err::kFileNotFound},
      {"D:\\nodir\\x", err::kPathNotFound}, {"D:\\dir", err::kPathFileAccess},
      {"Q:\\x", err::kDeviceUnavailable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qvtest::DosErrorOf([&] { files.DeleteFile(c.name); }), c.error) << c.name;
  }
  EXPECT_TRUE(fs::exists(d / "ab.txt"));
  EXPECT_TRUE(fs::exists(d / "dir"));
}

TEST_F(FileServicesTest, RenameFileNeverReplacesAndStaysOnItsDrive) {
  WriteFile(d / "one", "1");
  WriteFile(d / "two", "2");
  fs::create_directory(d / "Sub");
  // The existing folder is found as "Sub" whatever the case typed, while the new name "uno" is
  // kept as given.
  files.RenameFile("D:\\ONE", "D:\\SUB\\uno");
  EXPECT_EQ(ReadFile(d / "Sub/uno"), "1");
  // "UNO" differs from the existing "uno" in case alone and still counts as taken, although the
  // host could hold both. Another drive letter is refused with the same number as another file
  // system in the next test.
  const struct {
    const char* from;
    const char* to;
    int error;
  } cases[] = {
      {"D:\\two", "D:\\sub\\UNO", err::kFileExists},
      {"D:\\two", "E:\\two", err::kRenameAcrossDisks},
      {"D:\\missing", "D:\\x", err::kFileNotFound},
      {"D:\\nodir\\missing", "D:\\x", err::kPathNotFound},
      {"D:\\two", "D:\\nodir\\x", err::kPathNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qvtest::DosErrorOf([&] { files.RenameFile(c.from, c.to); }), c.error)
        << c.from << " " << c.to;
  }
  // After the refusals both files are where they were, with their contents intact.
  EXPECT_EQ(ReadFile(d / "two"), "2");
  EXPECT_EQ(ReadFile(d / "Sub/uno"), "1");
}

TEST_F(FileServicesTest, RenameAcrossFileSystemsOfOneDriveIs74) {
  TmpfsMount other(d / "other", "size=1m");
  REQUIRE_MOUNT(other);
  WriteFile(d / "f", "x");
  // Both names are on D:, so the drive letters cannot give this away; the error has to come from
  // the host's refusal to rename across a mount.
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.RenameFile("D:\\f", "D:\\other\\f"); }),
            err::kRenameAcrossDisks);
  EXPECT_TRUE(fs::exists(d / "f"));
}

TEST_F(FileServicesTest, MakeDirectoryErrors) {
  files.MakeDirectory("D:\\New");
  EXPECT_TRUE(fs::is_directory(d / "New"));
  WriteFile(d / "file", "");
  // "NEW" collides with "New" by case, and a plain file blocks the name as much as a folder does.
  // One level is made per call, so a missing parent is an error.
  const struct {
    const char* path;
    int error;
  } cases[] = {
      {"D:\\NEW", err::kFileExists},
      {"D:\\file", err::kFileExists},
      {"D:\\a\\b", err::kPathNotFound},
      {"M:\\x", err::kDiskNotReady},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qvtest::DosErrorOf([&] { files.MakeDirectory(c.path); }), c.error) << c.path;
  }
}

TEST_F(FileServicesTest, ARefusedWriteIs70) {
  TmpfsMount locked(d / "locked", "size=1m,mode=0755");
  // Three ways to get a folder that refuses writes. A read-only remount holds for root as well;
  // without a mount, mode 0555 on the folder that the constructor made stops an ordinary user.
  // Root without a mount has neither, and skips.
  if (locked.mounted()) {
    ASSERT_EQ(mount(nullptr, (d / "locked").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  } else if (geteuid() != 0) {
    chmod((d / "locked").c_str(), 0555);
  } else {
    GTEST_SKIP() << "root ignores permissions and no read-only file system can be mounted";
  }
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.MakeDirectory("D:\\locked\\x"); }),
            err::kPermissionDenied);
  // CreatePending refuses by itself, so the caller learns of it before any data is copied.
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.CreatePending("D:\\locked\\x"); }),
            err::kPermissionDenied);
}

TEST_F(FileServicesTest, CurrentDirectoryPerDriveNeverMovesTheProcess) {
  // Kept for comparison after the changes of directory: DOS directories live inside `files`, and
  // the process must stay where it is.
  const fs::path before = fs::current_path();
  fs::create_directories(d / "Work/Deep");
  WriteFile(d / "Work/inside.txt", "");
  EXPECT_EQ(files.CurrentDirectory(""), "D:\\");
  EXPECT_EQ(files.CurrentDirectory("e"), "E:\\");
  EXPECT_EQ(files.CurrentDirectory("C:"), "C:\\");

  // Typed in capitals, the folder is remembered in the host's spelling, "Work".
  files.ChangeDirectory("D:\\WORK");
  EXPECT_EQ(files.CurrentDirectory("D"), "D:\\Work");
  EXPECT_TRUE(files.Exists("D:INSIDE.TXT"));
  EXPECT_TRUE(files.Exists("inside.txt"));
  files.ChangeDirectory("DEEP");
  EXPECT_EQ(files.CurrentDirectory(""), "D:\\Work\\Deep");
  // Two of the four steps up lead from Work\Deep to the root of the drive; the other two stay
  // there instead of leaving the mapped folder.
  files.ChangeDirectory("..\\..\\..\\..");
  EXPECT_EQ(files.CurrentDirectory("D:"), "D:\\");
  files.ChangeDirectory("E:\\");
  EXPECT_EQ(files.CurrentDirectory(""), "D:\\") << "a directory change keeps the current drive";
  EXPECT_EQ(fs::current_path(), before);

  const struct {
    const char* path;
    int error;
  } cases[] = {
      {"D:\\missing", err::kPathNotFound},
      {"D:\\Work\\inside.txt", err::kPathNotFound},
      {"Q:\\", err::kDeviceUnavailable},
      {"M:\\", err::kDiskNotReady},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qvtest::DosErrorOf([&] { files.ChangeDirectory(c.path); }), c.error) << c.path;
  }
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.CurrentDirectory("Q"); }), err::kDeviceUnavailable);
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.CurrentDirectory("M:"); }), err::kDiskNotReady);
  EXPECT_EQ(qvtest::DosErrorOf([&] { files.CurrentDirectory("1"); }), err::kDeviceUnavailable);
}

TEST_F(FileServicesTest, StartsInTheDirectoryTheProcessWorksIn) {
  fs::create_directories(d / "Work/Deep");
  // C: reaches this folder too, through the host's root, but the drive mapped closer to it wins.
  PosixFileServices inside(Drives(), (d / "Work/Deep").string());
  EXPECT_EQ(inside.CurrentDirectory(""), "D:\\Work\\Deep");
  EXPECT_EQ(inside.CurrentDirectory("E"), "E:\\");
  PosixFileServices elsewhere(Drives(), "/usr");
  EXPECT_EQ(elsewhere.CurrentDirectory(""), "C:\\usr");
}

// --- Space and identity -----------------------------------------------------

TEST_F(FileServicesTest, FreeBytesAsksTheFileSystemOfTheDirectory) {
  TmpfsMount small(d / "small", "size=1m");
  REQUIRE_MOUNT(small);
  DriveMap map = Drives();
  // T: is the mount itself, so its total is known: an empty tmpfs of 1 MiB has 1 << 20 bytes free.
  map.Map('T', (d / "small").string());
  PosixFileServices services(map, d.str());
  EXPECT_EQ(services.FreeBytes("T:"), 1u << 20);
  EXPECT_EQ(services.FreeBytes("t"), 1u << 20);
  // A target that does not exist yet is answered for the file system it would land on, so space
  // can be asked for before folders are made.
  EXPECT_EQ(services.FreeBytes("T:\\NEW\\DEEP\\X.TXT"), 1u << 20);
  EXPECT_EQ(services.FreeBytes("D:\\small\\"), 1u << 20);
  EXPECT_NE(services.FreeBytes("D:\\"), 1u << 20);
  EXPECT_GT(services.FreeBytes(""), 0u);
  WriteFile(d / "small/data", Pattern(256 * 1024));
  // 1024 KiB less the 256 KiB just written.
  EXPECT_EQ(services.FreeBytes("T:"), 768u * 1024);
}

// Without a usable drive or name the answer is 0 and no error is raised. A folder missing on a
// good drive, in the last line, still reports that drive's space.
TEST_F(FileServicesTest, FreeBytesIsZeroForADriveWithoutDisk) {
  EXPECT_EQ(files.FreeBytes("Q:"), 0u);
  EXPECT_EQ(files.FreeBytes("q"), 0u);
  EXPECT_EQ(files.FreeBytes("M:\\"), 0u);
  EXPECT_EQ(files.FreeBytes("D:\\a/b"), 0u);
  EXPECT_GT(files.FreeBytes("D:\\no\\such\\dir"), 0u);
}

TEST_F(FileServicesTest, SameEntryComparesIdentityNotSpelling) {
  fs::create_directory(d / "Dir");
  WriteFile(d / "Dir/f", "");
  WriteFile(d / "g", "");
  fs::create_symlink(d / "Dir", d / "link");
  // Case, ".." and "." make the spellings differ, but both lead to one folder; the next line
  // reaches one file directly and through a link.
  EXPECT_TRUE(files.SameEntry("D:\\DIR", "D:\\dir\\..\\Dir\\."));
  EXPECT_TRUE(files.SameEntry("D:\\LINK\\F", "D:\\Dir\\f"));
  EXPECT_FALSE(files.SameEntry("D:\\Dir\\f", "D:\\g"));
  // What does not exist has no identity, so it is not even the same as itself.
  EXPECT_FALSE(files.SameEntry("D:\\missing", "D:\\missing"));
  EXPECT_FALSE(files.SameEntry("Q:\\", "Q:\\"));
}

// A file deleted only while it stands as its open saw it: another program's
// write, truncation or rename over it since keeps it.
TEST_F(FileServicesTest, DeleteIfUnchangedKeepsAFileChangedSinceItsOpen) {
  // Each `change` runs between noting the state and the delete. "DATA" is as long as "data", and
  // the file renamed into place has the same contents, so neither length nor contents could tell
  // these changes.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool deleted;
  } cases[] = {
      {"unchanged", [](const fs::path&) {}, true},
      {"rewritten, same length", [](const fs::path& f) { WriteFile(f, "DATA"); }, false},
      {"appended to", [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more"; }, false},
      {"truncated", [](const fs::path& f) { fs::resize_file(f, 1); }, false},
      {"replaced by rename",
       [](const fs::path& f) {
         WriteFile(f.string() + ".new", "data");
         fs::rename(f.string() + ".new", f);
       },
       false},
      {"removed", [](const fs::path& f) { fs::remove(f); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = d / "f.dat";
    WriteFile(file, "data");
    // The state is noted from an open handle, which is closed again at the end of this statement.
    // StateOf, asked by name, must agree with it while nothing has changed.
    const auto state = files.OpenRead("D:\\f.dat")->State();
    ASSERT_TRUE(state);
    EXPECT_EQ(files.StateOf("D:\\f.dat"), state);
    c.change(file);
    EXPECT_EQ(files.DeleteIfUnchanged("D:\\f.dat", *state), c.deleted);
    // In the "removed" row the file is gone although nothing was deleted here: DeleteIfUnchanged
    // answers false there and does not raise an error.
    EXPECT_EQ(fs::exists(file), !c.deleted && std::string(c.what) != "removed");
    // Clears what the row left, so that the next one starts with a new file, and so that the
    // checks after the loop find none.
    fs::remove(file);
  }
  EXPECT_FALSE(files.StateOf("D:\\f.dat"));
  EXPECT_FALSE(files.StateOf("Q:\\f.dat"));
}

}  // namespace
}  // namespace qv
