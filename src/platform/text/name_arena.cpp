#include "platform/text/name_arena.h"

#include <cstring>
#include <stdexcept>

namespace qv {

NameArena::Handle NameArena::Add(std::string_view text) {
  if (text.size() > kLongest) throw std::length_error("name too long");
  // The length goes before the bytes: one byte below 128, else two (the
  // high bit of the first marks the second).
  const size_t needed = BytesFor(text.size());
  const size_t mark = needed - text.size();
  if (kBlockBytes - used_ < needed) {
    if (blocks_.size() >= (size_t{1} << (32 - kBlockBits)))
      throw std::length_error("too many names");
    // Not zeroed: only the bytes written are ever touched, so the end of the
    // last block costs no memory.
    blocks_.emplace_back(new char[kBlockBytes]);
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  if (mark == 1) {
    at[0] = static_cast<char>(text.size());
  } else {
    at[0] = static_cast<char>(0x80 | (text.size() >> 8));
    at[1] = static_cast<char>(text.size() & 0xFF);
  }
  if (!text.empty()) std::memcpy(at + mark, text.data(), text.size());
  const auto handle = static_cast<Handle>(((blocks_.size() - 1) << kBlockBits) | used_);
  used_ += needed;
  held_ += needed;
  return handle;
}

std::string_view NameArena::View(Handle handle) const {
  const char* at = blocks_[handle >> kBlockBits].get() + (handle & (kBlockBytes - 1));
  const auto first = static_cast<unsigned char>(at[0]);
  if (first < 0x80) return {at + 1, first};
  return {at + 2, (size_t{first & 0x7Fu} << 8) | static_cast<unsigned char>(at[1])};
}

void NameArena::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  used_ = kBlockBytes;
  held_ = 0;
}

}  // namespace qv
