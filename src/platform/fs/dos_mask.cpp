#include "platform/fs/dos_mask.h"

#include <vector>

#include "platform/text/letter_case.h"
#include "platform/text/utf8.h"

namespace qv {
namespace {

// The characters of a text: whole UTF-8 sequences where they are valid,
// single bytes elsewhere, so that "?" stands for what a user sees as one.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> characters;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = DecodeUtf8(text, pos).length;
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

// A lone "*" matches any part, and a part without wildcards only its own
// spelling in any case; only the others need the full match.
bool MaskPartMatches(std::string_view maskPart, std::string_view namePart) {
  if (maskPart == "*") return true;
  if (maskPart.find_first_of("*?") == std::string_view::npos) {
    return SameNameIgnoringCase(maskPart, namePart);
  }
  return PartMatches(FoldNameCase(maskPart), FoldNameCase(namePart));
}

}  // namespace

bool MaskMatches(std::string_view mask, std::string_view name) {
  const Parts maskParts = SplitAtLastDot(mask);
  const Parts nameParts = SplitAtLastDot(name);
  return MaskPartMatches(maskParts.base, nameParts.base) &&
         MaskPartMatches(maskParts.extension, nameParts.extension);
}

}  // namespace qv
