/*
 * Reads a file's status and sets its times through the POSIX calls, so a test can stamp a file and
 * compare modification times to the nanosecond.
 */
#pragma once
// What a test checks of a file besides its bytes.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace qvtest {

inline struct stat StatOf(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

inline void SetMtime(const std::filesystem::path& path, time_t seconds, long nanoseconds) {
  // The first entry is the access time, the second the modification time.
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline bool SameMtime(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace qvtest
