/*
 * Pushes bytes through write() until none are left, and waits in poll() whenever the descriptor
 * reports that it is full for now.
 */
#include "platform/terminal/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qv {
namespace {

// True when the descriptor became writable within the wait.
bool WaitWritable(int fd, int waitMillis) {
  while (true) {
    pollfd watch{fd, POLLOUT, 0};
    const int ready = poll(&watch, 1, waitMillis);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes, int waitMillis) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      // A short write is normal: after 300 of 1000 bytes, the last 700 stay for the next turn.
      bytes.remove_prefix(static_cast<size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitWritable(fd, waitMillis)) return false;
    } else {
      // A write of 0 bytes ends here too, so the loop cannot spin without progress.
      return false;
    }
  }
  return true;
}

}  // namespace qv
