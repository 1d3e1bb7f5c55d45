#pragma once
// A real size-limited file system for disk-full and diskette cases: a tmpfs
// mounted on a directory, unmounted again at the end. Mounting needs root (as
// in CI) or a private mount namespace; where neither works, Available() is
// false and Reason() says why.

#include <filesystem>
#include <string>

namespace qvtest {

class TmpfsMount {
 public:
  // `options` such as "size=1440k" or "size=1m,nr_inodes=4".
  TmpfsMount(const std::filesystem::path& where, const std::string& options);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool Available() const { return mounted_; }
  const std::string& Reason() const { return reason_; }
  const std::filesystem::path& path() const { return where_; }
  // Empties the file system, like putting in a fresh diskette.
  void Empty();
  void RemountReadOnly();

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string reason_;
};

#define QV_REQUIRE_MOUNT(m) \
  if (!(m).Available()) GTEST_SKIP() << "needs a tmpfs mount: " << (m).Reason()

}  // namespace qvtest
