#pragma once
// Many short strings kept end to end in blocks of one size, for lists of
// names that may hold hundreds of thousands: no heap node per name, and
// growing never copies or moves what is already held.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qv {

class NameArena {
 public:
  // A place in the arena; valid until Clear.
  using Handle = uint32_t;

  // Keeps a copy of `text` (up to kLongest bytes, any bytes, NUL included);
  // raises std::length_error beyond that or when the arena is full.
  Handle Add(std::string_view text);
  std::string_view View(Handle handle) const;
  // Drops every string at once.
  void Clear();
  // Bytes the strings take, with their length marks.
  size_t BytesUsed() const { return held_; }
  // What one string of `length` bytes takes.
  static size_t BytesFor(size_t length) { return (length < 0x80 ? 1 : 2) + length; }

  static constexpr size_t kLongest = 32767;

 private:
  static constexpr size_t kBlockBits = 16;
  static constexpr size_t kBlockBytes = size_t{1} << kBlockBits;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = kBlockBytes;  // in the last block; full before the first
  size_t held_ = 0;
};

}  // namespace qv
