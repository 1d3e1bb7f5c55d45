#include "files/dos_case.h"

#include <array>
#include <utility>

namespace qv {
namespace {

// Lower and upper forms of the accented letters, as UTF-8.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kAccented = {{
    {"\u00E4", "\u00C4"},  // ä Ä
    {"\u00F6", "\u00D6"},  // ö Ö
    {"\u00FC", "\u00DC"},  // ü Ü
    {"\u00E9", "\u00C9"},  // é É
    {"\u00F1", "\u00D1"},  // ñ Ñ
    {"\u00E5", "\u00C5"},  // å Å
    {"\u00E7", "\u00C7"},  // ç Ç
}};

}  // namespace

char DosUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string DosUpper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (static_cast<unsigned char>(text[i]) == 0xC3) {
      for (const auto& [lower, upper] : kAccented) {
        if (text.substr(i, lower.size()) == lower) {
          out += upper;
          i += lower.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += DosUpper(text[i++]);
  }
  return out;
}

}  // namespace qv
