// A delete that fails leaves the file as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "support/file_facts.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// While it lives, no entry can be added to or removed from the directory, not
// even by root; the files in it can still change their modes.
class ImmutableDirectory {
 public:
  explicit ImmutableDirectory(const fs::path& path) : fd_(open(path.c_str(), O_RDONLY)) {
    set_ = fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags_) == 0;
    int immutable = flags_ | FS_IMMUTABLE_FL;
    set_ = set_ && ioctl(fd_, FS_IOC_SETFLAGS, &immutable) == 0;
    if (!set_) reason_ = std::strerror(errno);
  }
  ~ImmutableDirectory() {
    if (set_) ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    if (fd_ >= 0) close(fd_);
  }
  bool Set() const { return set_; }
  const std::string& Reason() const { return reason_; }

 private:
  int fd_;
  int flags_ = 0;
  bool set_ = false;
  std::string reason_;
};

// A read-only file that cannot be deleted: the moved source and the replaced
// target keep mode 0444. A move sees beforehand that its source cannot go
// and leaves it alone, on a line of its own; the replace stops the run with
// "Permission denied".
TEST(FailedDelete, LeavesTheModeOfTheFileAsItWas) {
  for (const bool sourceSide : {true, false}) {
    SCOPED_TRACE(sourceSide ? "moved source" : "replaced target");
    QvRun qv;
    const fs::path src = qv.Drive('C') / "work";
    const fs::path dst = qv.Drive('D');
    fs::create_directories(src);
    WriteFile(src / "ro.txt", "new");
    if (!sourceSide) WriteFile(dst / "ro.txt", "old");
    const fs::path kept = (sourceSide ? src : dst) / "ro.txt";
    chmod(kept.c_str(), 0444);
    ImmutableDirectory frozen(kept.parent_path());
    if (!frozen.Set()) GTEST_SKIP() << "needs the immutable attribute: " << frozen.Reason();

    EXPECT_EQ(qv.Run({"c:\\work\\ro.txt", "d:\\", sourceSide ? "/m" : "/k"}), sourceSide ? 5 : 70)
        << qv.Text();
    EXPECT_EQ(StatOf(kept).st_mode & 07777, 0444u);
    EXPECT_EQ(ReadFile(kept), sourceSide ? "new" : "old");
    EXPECT_NE(qv.FindRow(sourceSide ? "Not moved" : "Permission denied 70"), 0) << qv.Text();
    if (sourceSide) {
      EXPECT_FALSE(fs::exists(dst / "ro.txt"));
    }
  }
}

}  // namespace
}  // namespace qvtest
