// Terminal input of any bytes, cut into reads of any size, with pauses
// between them: the key decoder.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/terminal/key_decoder.h"

namespace {

const std::set<uint8_t>& ScanCodes() {
  static const std::set<uint8_t> codes = [] {
    std::set<uint8_t> all = {qv::scan::kF11,      qv::scan::kF12,    qv::scan::kHome,
                             qv::scan::kUp,       qv::scan::kPageUp, qv::scan::kLeft,
                             qv::scan::kRight,    qv::scan::kEnd,    qv::scan::kDown,
                             qv::scan::kPageDown, qv::scan::kInsert, qv::scan::kDelete};
    for (uint8_t f = 0; f < 10; ++f) all.insert(static_cast<uint8_t>(qv::scan::kF1 + f));
    return all;
  }();
  return codes;
}

void CheckKey(const std::string& key) {
  FUZZ_CHECK(!key.empty());
  if (key[0] == '\0') {
    FUZZ_CHECK(key.size() == 2);
    FUZZ_CHECK(ScanCodes().count(static_cast<uint8_t>(key[1])) == 1);
  } else {
    FUZZ_CHECK(key.size() == 1);
    FUZZ_CHECK(key[0] != '\n' && key[0] != '\x7f');
  }
}

std::vector<std::string> Drain(qv::KeyDecoder& decoder) {
  std::vector<std::string> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  FUZZ_CHECK(decoder.TakeKey().empty());
  return keys;
}

}  // namespace

// Input: one byte that chooses the read sizes and pauses, then the bytes of
// the terminal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  unsigned state = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // Cut into reads, with or without a pause after each.
  qv::KeyDecoder cut;
  std::vector<std::string> keysCut;
  std::vector<std::string> keysPaused;
  qv::KeyDecoder paused;
  for (size_t pos = 0; pos < bytes.size();) {
    state = state * 1103515245u + 12345u;
    const size_t length = 1 + (state >> 16) % 8;
    const std::string_view read = bytes.substr(pos, length);
    pos += read.size();
    cut.Feed(read);
    paused.Feed(read);
    if ((state >> 24) & 1) {
      paused.Timeout();
      FUZZ_CHECK(!paused.Pending());
    }
    for (std::string& key : Drain(cut)) keysCut.push_back(std::move(key));
    for (std::string& key : Drain(paused)) keysPaused.push_back(std::move(key));
  }
  cut.Timeout();
  paused.Timeout();
  FUZZ_CHECK(!cut.Pending() && !paused.Pending());
  for (std::string& key : Drain(cut)) keysCut.push_back(std::move(key));
  for (std::string& key : Drain(paused)) keysPaused.push_back(std::move(key));
  for (const std::string& key : keysCut) CheckKey(key);
  for (const std::string& key : keysPaused) CheckKey(key);

  // Without pauses, how the bytes were cut into reads does not matter.
  qv::KeyDecoder whole;
  whole.Feed(bytes);
  whole.Timeout();
  FUZZ_CHECK(Drain(whole) == keysCut);

  // Plain ASCII without Escape: one key per byte, Enter and Backspace in
  // their PC form, a 0 byte dropped.
  bool plain = true;
  for (char c : bytes) plain = plain && c != '\x1b' && static_cast<unsigned char>(c) < 0x80;
  if (plain) {
    std::vector<std::string> expected;
    for (char c : bytes) {
      if (c == '\0') continue;
      expected.emplace_back(1, c == '\n' ? '\r' : c == '\x7f' ? '\b' : c);
    }
    FUZZ_CHECK(keysCut == expected);
    FUZZ_CHECK(keysPaused == expected);
  }
  return 0;
}
