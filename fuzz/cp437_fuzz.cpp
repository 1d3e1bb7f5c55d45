// UTF-8 texts of any bytes to code page 437 and back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/text/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<uint8_t> codes = qv::Utf8ToCp437(text);
  // One cell per character, an invalid byte counting as one.
  FUZZ_CHECK(codes.size() == qv::Utf8Length(text));
  FUZZ_CHECK(codes.size() <= text.size());

  // The glyphs shown for the cells read back as the same cells; code 0 is
  // shown as a blank.
  const std::string shown = qv::Cp437ToUtf8(codes);
  std::vector<uint8_t> expected = codes;
  for (uint8_t& code : expected) {
    if (code == 0) code = ' ';
  }
  FUZZ_CHECK(qv::Utf8ToCp437(shown) == expected);
  FUZZ_CHECK(qv::Utf8Length(shown) == codes.size());

  // Cells made from raw bytes (as a screen image holds them) survive the trip.
  std::vector<uint8_t> cells(data, data + size);
  for (uint8_t& code : cells) {
    if (code == 0) code = ' ';
  }
  FUZZ_CHECK(qv::Utf8ToCp437(qv::Cp437ToUtf8(cells)) == cells);
  if (size > 0) FUZZ_CHECK(qv::Cp437Char(data[0]) == qv::Cp437Glyph(data[0]));
  return 0;
}
