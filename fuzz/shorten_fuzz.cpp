// Paths shortened for the screen, from any bytes and any width, on either kind
// of screen: never wider than the width in cells, unchanged when they fit, and
// with room enough the drive and the name's extension still shown.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/text/char_width.h"
#include "screen/shortened_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte's top bit picks the screen: code page 437 cells or Unicode.
  const qv::CellSet set = (data[0] & 0x80) != 0 ? qv::CellSet::Unicode : qv::CellSet::Cp437;
  const size_t width = data[0] & 0x7F;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = std::min<size_t>(data[1], text.size());
  const std::string folder = "C:\\" + std::string(text.substr(0, split));
  const std::string name(text.substr(split));

  const std::string shown = qv::ShortenPath(folder, name, width, set);
  FUZZ_CHECK(qv::TextCells(shown, set) <= width);
  if (qv::TextCells(folder, set) + qv::TextCells(name, set) <= width)
    FUZZ_CHECK(shown == folder + name);

  // A short ASCII extension and a modest width: the drive and the extension
  // stay. (A name with a separator after its dot has folders of its own; its
  // last part is the name.)
  const size_t dot = name.rfind('.');
  if (width >= 24 && dot != std::string::npos && dot > 0 && name.size() - dot <= 5 &&
      name.find_first_of("\\/", dot) == std::string::npos && name[dot - 1] != '\\' &&
      name[dot - 1] != '/') {
    const std::string extension = name.substr(dot);
    bool ascii = true;
    for (char c : extension) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      FUZZ_CHECK(shown.rfind("C:", 0) == 0);
      FUZZ_CHECK(shown.size() >= extension.size() &&
                 shown.compare(shown.size() - extension.size(), extension.size(), extension) == 0);
    }
  }

  const std::string path = qv::ShortenPath(std::string(text), width, set);
  FUZZ_CHECK(qv::TextCells(path, set) <= width);
  return 0;
}
