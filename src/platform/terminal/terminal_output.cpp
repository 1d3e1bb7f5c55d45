#include "platform/terminal/terminal_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>

#include "platform/terminal/write_all.h"

namespace qv {
namespace {

// The terminal on `fd` opened once more, non-blocking: a description of its
// own, so the flag does not reach the shell that shares `fd`. -1 when `fd` is
// no terminal or the device cannot be opened again.
int OpenNonBlocking(int fd) {
  char name[PATH_MAX];
  if (!isatty(fd) || ttyname_r(fd, name, sizeof name) != 0) return -1;
  const int other = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (other < 0) return -1;
  struct stat ours {};
  struct stat theirs {};
  if (fstat(fd, &ours) != 0 || fstat(other, &theirs) != 0 || !S_ISCHR(theirs.st_mode) ||
      ours.st_rdev != theirs.st_rdev) {
    close(other);
    return -1;
  }
  return other;
}

// Writes as much of `bytes` as the non-blocking `fd` takes now: the count
// taken, or nothing when the terminal is gone.
std::optional<size_t> WriteWhatIsTaken(int fd, std::string_view bytes) {
  size_t taken = 0;
  while (taken < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + taken, bytes.size() - taken);
    if (written > 0) {
      taken += static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      return std::nullopt;
    }
  }
  return taken;
}

}  // namespace

TerminalOutput::TerminalOutput(int fd, bool writeBehind)
    : fd_(fd), laterFd_(writeBehind ? OpenNonBlocking(fd) : -1) {}

TerminalOutput::~TerminalOutput() {
  Flush();
  if (laterFd_ >= 0) close(laterFd_);
}

void TerminalOutput::Write(std::string_view bytes) {
  if (broken_ || bytes.empty()) return;
  if (laterFd_ < 0) {
    if (!WriteAll(fd_, bytes, -1)) broken_ = true;
    return;
  }
  if (!Waiting()) {
    // Mostly the terminal takes it all: nothing is copied then.
    const std::optional<size_t> taken = WriteWhatIsTaken(laterFd_, bytes);
    if (!taken) {
      broken_ = true;
      return;
    }
    waiting_.assign(bytes.substr(*taken));
    sent_ = 0;
  } else {
    waiting_.erase(0, sent_);
    sent_ = 0;
    waiting_.append(bytes);
    Send();
  }
  if (waiting_.size() - sent_ > kMostWaiting) Flush();
}

void TerminalOutput::Push() {
  if (!broken_ && Waiting()) Send();
}

void TerminalOutput::Flush() {
  if (broken_ || !Waiting()) return;
  const std::string_view rest = std::string_view(waiting_).substr(sent_);
  if (!WriteAll(laterFd_, rest, -1)) broken_ = true;
  waiting_.clear();
  sent_ = 0;
}

// As much as the terminal takes now.
void TerminalOutput::Send() {
  const std::optional<size_t> taken =
      WriteWhatIsTaken(laterFd_, std::string_view(waiting_).substr(sent_));
  if (taken) {
    sent_ += *taken;
  } else {
    broken_ = true;
  }
  if (broken_ || !Waiting()) {
    waiting_.clear();
    sent_ = 0;
  }
}

}  // namespace qv
