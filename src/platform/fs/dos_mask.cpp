#include "platform/fs/dos_mask.h"

#include <vector>

namespace qv {
namespace {

// Second byte of the UTF-8 Latin-1 capitals U+00C0..U+00DE, without U+00D7
// (the multiplication sign, which has no small letter).
bool IsLatin1CapitalTail(unsigned char c) {
  return c >= 0x80 && c <= 0x9E && c != 0x97;
}

// Bytes a valid UTF-8 character starting with `lead` takes, 1 for any byte
// that cannot start one (such a byte stands for itself).
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The characters of a text: whole UTF-8 sequences where they are valid,
// single bytes elsewhere, so that "?" stands for what a user sees as one.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> characters;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = SequenceLength(static_cast<unsigned char>(text[pos]));
    if (pos + length > text.size()) length = 1;
    for (size_t k = 1; k < length; ++k) {
      if (!IsContinuation(static_cast<unsigned char>(text[pos + k]))) {
        length = 1;
        break;
      }
    }
    characters.push_back(text.substr(pos, length));
    pos += length;
  }
  return characters;
}

// One part (base or extension) of a folded mask against the same part of a
// folded name. Dynamic programming over the two character lists keeps it
// linear in each, whatever the stars.
bool PartMatches(std::string_view maskPart, std::string_view namePart) {
  const std::vector<std::string_view> mask = Characters(maskPart);
  const std::vector<std::string_view> name = Characters(namePart);
  const size_t m = mask.size();
  const size_t n = name.size();
  // onlyQuestionMarks[i]: mask[i..] is a non-empty run of "?".
  std::vector<bool> onlyQuestionMarks(m + 1, false);
  for (size_t i = m; i-- > 0;) {
    onlyQuestionMarks[i] = mask[i] == "?" && (i + 1 == m || onlyQuestionMarks[i + 1]);
  }
  // next[j]: mask[i+1..] matches name[j..]; row[j]: mask[i..] matches name[j..].
  std::vector<char> next(n + 1, 0);
  std::vector<char> row(n + 1, 0);
  next[n] = 1;
  for (size_t i = m; i-- > 0;) {
    for (size_t j = n + 1; j-- > 0;) {
      if (mask[i] == "*") {
        row[j] = next[j] || (j < n && row[j + 1]);
      } else if (onlyQuestionMarks[i]) {
        row[j] = n - j <= m - i;
      } else {
        row[j] = j < n && (mask[i] == "?" || mask[i] == name[j]) && next[j + 1];
      }
    }
    next.swap(row);
  }
  return next[0] != 0;
}

struct Parts {
  std::string_view base;
  std::string_view extension;
};

Parts SplitAtLastDot(std::string_view text) {
  const size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

}  // namespace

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

bool MaskMatches(std::string_view mask, std::string_view name) {
  const std::string foldedMask = FoldNameCase(mask);
  const std::string foldedName = FoldNameCase(name);
  const Parts maskParts = SplitAtLastDot(foldedMask);
  const Parts nameParts = SplitAtLastDot(foldedName);
  return PartMatches(maskParts.base, nameParts.base) &&
         PartMatches(maskParts.extension, nameParts.extension);
}

}  // namespace qv
