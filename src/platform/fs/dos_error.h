#pragma once
// A failing platform operation raises its program error number; the run's
// error trap turns it into a message and an exit code.

#include <stdexcept>
#include <string>

namespace qv {

class DosError : public std::runtime_error {
 public:
  explicit DosError(int number)
      : std::runtime_error("error " + std::to_string(number)), number_(number) {}
  // With a sentence that says what went wrong where, shown before the number.
  DosError(int number, std::string detail)
      : std::runtime_error(detail), number_(number), detail_(std::move(detail)) {}
  int number() const { return number_; }
  const std::string& detail() const { return detail_; }

 private:
  int number_;
  std::string detail_;
};

// The program's error numbers: its own limits, the file services' errors and
// its own "impossible" state.
namespace err {
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kStringTooLong = 15;
inline constexpr int kCriticalError = 51;
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskError = 72;
inline constexpr int kRenameAcrossDisks = 74;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kImpossible = 111;
inline constexpr int kOutOfStackSpace = 201;
}  // namespace err

}  // namespace qv
