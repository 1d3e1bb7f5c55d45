#include "platform/text/letter_case.h"

#include <array>
#include <cstdint>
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

namespace {

// The folded byte at `pos`: a capital's tail byte depends on the lead byte
// before it, so each byte folds from itself and the one before.
unsigned char FoldedByteAt(std::string_view name, size_t pos) {
  const unsigned char c = static_cast<unsigned char>(name[pos]);
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
  if (pos > 0 && static_cast<unsigned char>(name[pos - 1]) == 0xC3 && IsLatin1CapitalTail(c)) {
    return static_cast<unsigned char>(c + 0x20);
  }
  return c;
}

}  // namespace

std::string FoldNameCase(std::string_view name) {
  std::string folded(name);
  for (size_t pos = 0; pos < folded.size(); ++pos) {
    folded[pos] = static_cast<char>(FoldedByteAt(name, pos));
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
  if (a.size() != b.size()) return false;
  for (size_t pos = 0; pos < a.size(); ++pos) {
    if (a[pos] != b[pos] && FoldedByteAt(a, pos) != FoldedByteAt(b, pos)) return false;
  }
  return true;
}

size_t FoldedNameHash(std::string_view name) {
  // FNV-1a over the folded bytes.
  uint64_t hash = 14695981039346656037ull;
  for (size_t pos = 0; pos < name.size(); ++pos) {
    hash = (hash ^ FoldedByteAt(name, pos)) * 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

bool MayHaveCaseTwins(std::string_view name) {
  // The fold changes a byte only where it is a letter, or the second byte
  // of a character that starts with 0xC3; a name with neither has no twin.
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == 0xC3) return true;
  }
  return false;
}

}  // namespace qv
