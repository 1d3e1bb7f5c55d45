/*
 * Turns descriptor bytes into keys: poll and read feed the decoder, and a short second wait
 * settles sequences that arrived incomplete. Keys already decoded are handed out before the
 * descriptor is touched again.
 */
#include "platform/terminal/stream_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

std::string KeyReader::Next(int waitMillis) {
  interrupted_ = false;
  if (!decoder_.HasKey() && !ended_ && Fill(waitMillis)) ResolvePending();
  return decoder_.TakeKey();
}

// A sequence whose first bytes came is given a short while for the rest.
void KeyReader::ResolvePending() {
  // This ends because Timeout always returns the decoder to its ground state.
  while (decoder_.Pending()) {
    if (ended_ || !Fill(kSequenceWaitMillis)) decoder_.Timeout();
  }
}

bool KeyReader::Fill(int waitMillis) {
  pollfd watch{fd_, POLLIN, 0};
  const int ready = poll(&watch, 1, waitMillis);
  if (ready < 0) {
    interrupted_ = errno == EINTR;
    if (!interrupted_) ended_ = true;
    return false;
  }
  if (ready == 0) return false;
  // Data is tested first, so bytes sent just before a hangup are still read.
  if ((watch.revents & POLLIN) == 0) {  // hangup or error without data
    ended_ = true;
    return false;
  }
  char bytes[256];
  ssize_t count;
  do {
    count = read(fd_, bytes, sizeof bytes);
  } while (count < 0 && errno == EINTR);
  if (count <= 0) {
    // EAGAIN on a non-blocking descriptor means no bytes yet, not the end.
    if (count == 0 || errno != EAGAIN) ended_ = true;
    return false;
  }
  decoder_.Feed(std::string_view(bytes, static_cast<size_t>(count)));
  return true;
}

std::string StreamKeyboard::WaitKey() {
  while (!ended_) {
    std::string key = reader_.Next(-1);
    if (!key.empty()) return key;
    // Checked only once no key is left, so the last piped keys come before the Escape.
    if (reader_.Ended()) ended_ = true;
  }
  return std::string(1, kEscape);
}

}  // namespace qv
