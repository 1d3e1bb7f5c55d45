#include "platform/hostfs/splice_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs/dos_error.h"
#include "support/dos_error_of.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// An open descriptor, closed at the end of the scope.
class Open {
 public:
  Open(const fs::path& path, int flags) : fd_(open(path.c_str(), flags | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd_, 0) << path;
  }
  ~Open() {
    if (fd_ >= 0) close(fd_);
  }
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

constexpr size_t kFirstBlock = 32256;  // a copy's first step, off a page boundary

// Lengths around the pipe's size and off every boundary, on a tmpfs (which
// a run lends the pipe on any machine) and between it and the test's own
// folder: the copy's first block, then one step asked beyond the end.
TEST(SplicePipe, MovesEveryByteToTheSourcesEnd) {
  TempDir dir;
  TmpfsMount ram(dir / "ram", "size=32m");
  QV_REQUIRE_MOUNT(ram);
  qv::SplicePipe pipe;
  const fs::path places[][2] = {{ram.path(), ram.path()}, {dir.path(), ram.path()}};
  const size_t lengths[] = {1,
                            4095,
                            kFirstBlock + 1,
                            qv::SplicePipe::kBytes - 1,
                            qv::SplicePipe::kBytes + kFirstBlock,
                            3 * qv::SplicePipe::kBytes + 17};
  for (const auto& place : places) {
    for (const size_t length : lengths) {
      SCOPED_TRACE(place[0].string() + " -> " + place[1].string() + ", " + std::to_string(length));
      const std::string data = Pattern(length, static_cast<unsigned>(length));
      WriteFile(place[0] / "source", data);
      fs::remove(place[1] / "target");
      const Open source(place[0] / "source", O_RDONLY);
      const Open target(place[1] / "target", O_WRONLY | O_CREAT | O_EXCL);
      const auto first = pipe.Move(source.fd(), target.fd(), kFirstBlock);
      ASSERT_TRUE(first.has_value());
      EXPECT_EQ(*first, std::min(length, kFirstBlock));
      EXPECT_EQ(pipe.Move(source.fd(), target.fd(), length + 4096), length - *first);
      EXPECT_EQ(pipe.Move(source.fd(), target.fd(), length), 0u);
      EXPECT_TRUE(ReadFile(place[1] / "target") == data);
    }
  }
}

// A write that fails part-way leaves pages in the pipe; the next file must
// not begin with them.
TEST(SplicePipe, AFailedWriteLeavesNothingInThePipeForTheNextFile) {
  TempDir dir;
  TmpfsMount small(dir / "small", "size=1m");
  QV_REQUIRE_MOUNT(small);
  qv::SplicePipe pipe;
  WriteFile(dir / "big", Pattern(3 * qv::SplicePipe::kBytes, 1));
  {
    const Open source(dir / "big", O_RDONLY);
    const Open target(small.path() / "big", O_WRONLY | O_CREAT | O_EXCL);
    EXPECT_EQ(DosErrorOf([&] { pipe.Move(source.fd(), target.fd(), 3 * qv::SplicePipe::kBytes); }),
              qv::err::kDiskFull);
  }
  const std::string next = Pattern(300000, 2);
  WriteFile(dir / "next", next);
  const Open source(dir / "next", O_RDONLY);
  const Open target(dir / "copy", O_WRONLY | O_CREAT | O_EXCL);
  EXPECT_EQ(pipe.Move(source.fd(), target.fd(), next.size()), next.size());
  EXPECT_TRUE(ReadFile(dir / "copy") == next);
}

}  // namespace
}  // namespace qvtest
