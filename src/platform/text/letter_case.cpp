#include "platform/text/letter_case.h"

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

// Second byte of the UTF-8 Latin-1 capitals U+00C0..U+00DE, without U+00D7
// (the multiplication sign, which has no small letter).
bool IsLatin1CapitalTail(unsigned char c) {
  return c >= 0x80 && c <= 0x9E && c != 0x97;
}

// Walks a name byte by byte as FoldNameCase changes it.
class FoldedBytes {
 public:
  explicit FoldedBytes(std::string_view name) : name_(name) {}
  bool AtEnd() const { return pos_ >= name_.size(); }
  unsigned char Next() {
    const unsigned char c = static_cast<unsigned char>(name_[pos_++]);
    if (tailDue_) {
      tailDue_ = false;
      return static_cast<unsigned char>(c + 0x20);
    }
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
    tailDue_ = c == 0xC3 && pos_ < name_.size() &&
               IsLatin1CapitalTail(static_cast<unsigned char>(name_[pos_]));
    return c;
  }

 private:
  std::string_view name_;
  size_t pos_ = 0;
  bool tailDue_ = false;
};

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

std::string FoldNameCase(std::string_view name) {
  std::string folded(name);
  for (size_t pos = 0; pos < folded.size(); ++pos) {
    const unsigned char c = static_cast<unsigned char>(folded[pos]);
    if (c >= 'A' && c <= 'Z') {
      folded[pos] = static_cast<char>(c + ('a' - 'A'));
    } else if (c == 0xC3 && pos + 1 < folded.size() &&
               IsLatin1CapitalTail(static_cast<unsigned char>(folded[pos + 1]))) {
      folded[pos + 1] = static_cast<char>(static_cast<unsigned char>(folded[pos + 1]) + 0x20);
      ++pos;
    }
  }
  return folded;
}

int CompareFoldedNames(std::string_view a, std::string_view b) {
  FoldedBytes left(a);
  FoldedBytes right(b);
  while (!left.AtEnd() && !right.AtEnd()) {
    const unsigned char x = left.Next();
    const unsigned char y = right.Next();
    if (x != y) return x < y ? -1 : 1;
  }
  return left.AtEnd() ? (right.AtEnd() ? 0 : -1) : 1;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldNameCase(a) == FoldNameCase(b);
}

}  // namespace qv
