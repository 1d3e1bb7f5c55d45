/*
 * Opens a pseudo-terminal pair and owns both descriptors until destruction. Type writes to the
 * master and Sent drains what has arrived there.
 */
#include "support/pty_pair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qvtest {

PtyPair::PtyPair() {
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master_, 0);
  if (master_ < 0) return;
  EXPECT_EQ(grantpt(master_), 0);
  EXPECT_EQ(unlockpt(master_), 0);
  slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave_, 0);
  fcntl(master_, F_SETFL, O_NONBLOCK);
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtyPair::Type(const std::string& bytes) const {
  ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string PtyPair::Sent() const {
  std::string text;
  char buffer[8192];
  for (;;) {
    // After HangUp the descriptor is -1, which poll ignores, so Sent returns an empty string after
    // 20 ms.
    pollfd watch{master_, POLLIN, 0};
    if (poll(&watch, 1, 20) <= 0) break;
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  return text;
}

void PtyPair::Resize(int width, int height) const {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(width);
  size.ws_row = static_cast<unsigned short>(height);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyPair::HangUp() {
  close(master_);
  // Keeps the destructor from closing the same number again.
  master_ = -1;
}

}  // namespace qvtest
