/*
 * Turns UTF-8 names into the bytes of directory slots and back. A name is first tried as a short
 * name with one letter case in each part; when that fails, `ShortAlias` makes a short form and
 * `LongNameSlots` cuts the UTF-16 text into slots that carry the short form's checksum. Reading
 * goes the other way, through `LongNameUnits` and `FromUtf16`, or through `ShortNameText`. No
 * state is kept here: whether an alias is in use is asked of the caller through `taken`.
 */
#include "platform/fatfs/fat_names.h"

#include <algorithm>

#include "platform/text/cp437.h"
#include "platform/text/letter_case.h"
#include "platform/text/utf8.h"

namespace qv::fat {
namespace {

constexpr size_t kBaseChars = 8;
constexpr size_t kExtensionChars = 3;

// Characters a short name may hold besides letters and digits.
bool ShortPunctuation(char c) {
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool ShortChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || ShortPunctuation(c);
}

// A character of a long name as the alias writes it; nothing for one the
// alias leaves out.
std::optional<char> AliasChar(char c) {
  // Left out, not replaced, so the words and inner dots of a name close up: "my file.v2" becomes
  // "MYFILEV2".
  if (c == ' ' || c == '.') return std::nullopt;
  const char upper = DosUpper(c);
  return ShortChar(upper) ? upper : '_';
}

std::string AliasPart(std::string_view part, size_t most) {
  std::string out;
  for (size_t k = 0; k < part.size() && out.size() < most;) {
    const Utf8Char c = DecodeUtf8(part, k);
    k += c.length;
    // A character beyond ASCII becomes one "_".
    if (c.code >= 0x80) {
      out += '_';
    } else if (auto kept = AliasChar(static_cast<char>(c.code))) {
      out += *kept;
    }
  }
  return out;
}

// Needs a base of at most 8 bytes and an extension of at most 3, as the copies don't check.
// "README" and "TXT" give "README  TXT", with no dot stored.
ShortName Pack(std::string_view base, std::string_view extension) {
  ShortName raw;
  raw.fill(' ');
  std::copy(base.begin(), base.end(), raw.begin());
  std::copy(extension.begin(), extension.end(), raw.begin() + kBaseChars);
  return raw;
}

}  // namespace

std::string ShortNameText(std::span<const uint8_t> raw, uint8_t caseFlags) {
  auto part = [&](size_t from, size_t count, bool lower) {
    std::vector<uint8_t> codes(raw.begin() + static_cast<std::ptrdiff_t>(from),
                               raw.begin() + static_cast<std::ptrdiff_t>(from + count));
    while (!codes.empty() && codes.back() == ' ') codes.pop_back();
    // A first byte of `kDeleted` would mark the slot free, so a name that begins with that
    // character is stored with an escape byte, undone here before the conversion.
    if (!codes.empty() && codes[0] == dirent::kEscapedE5) codes[0] = dirent::kDeleted;
    for (uint8_t& c : codes) {
      if (lower && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    }
    return Cp437ToUtf8(codes);
  };
  std::string text = part(0, kBaseChars, caseFlags & dirent::kLowerBase);
  const std::string extension =
      part(kBaseChars, kExtensionChars, caseFlags & dirent::kLowerExtension);
  if (!extension.empty()) text += "." + extension;
  return text;
}

std::optional<ShortName> ExactShortName(std::string_view name) {
  // The split is at the first dot. A second one falls into the extension and fails `ShortChar`:
  // "A.B.C" has the extension "B.C", short enough but refused.
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > kBaseChars || extension.size() > kExtensionChars) {
    return std::nullopt;
  }
  // "NAME." can't be a short name: its stored bytes would read back as "NAME".
  if (dot != std::string_view::npos && extension.empty()) return std::nullopt;
  if (!std::all_of(base.begin(), base.end(), ShortChar) ||
      !std::all_of(extension.begin(), extension.end(), ShortChar)) {
    return std::nullopt;
  }
  ShortName raw = Pack(base, extension);
  if (raw[0] == dirent::kDeleted) raw[0] = dirent::kEscapedE5;
  return raw;
}

std::optional<CasedShortName> ShortNameWithCase(std::string_view name) {
  std::string upper(name);
  uint8_t flags = 0;
  const size_t dot = name.find('.');
  auto part = [&](size_t from, size_t to, uint8_t lowerFlag) {
    bool small = false;
    bool capital = false;
    for (size_t k = from; k < to && k < name.size(); ++k) {
      const char c = name[k];
      small = small || (c >= 'a' && c <= 'z');
      capital = capital || (c >= 'A' && c <= 'Z');
      if (c >= 'a' && c <= 'z') upper[k] = static_cast<char>(c - 'a' + 'A');
    }
    // One flag covers a whole part, so mixed letters could not be given back. "data.BIN" passes
    // with `kLowerBase` alone; a part of digits sets no flag.
    if (small && capital) return false;
    if (small) flags |= lowerFlag;
    return true;
  };
  const size_t baseEnd = dot == std::string_view::npos ? name.size() : dot;
  if (!part(0, baseEnd, dirent::kLowerBase) ||
      !part(baseEnd, name.size(), dirent::kLowerExtension)) {
    return std::nullopt;
  }
  const auto raw = ExactShortName(upper);
  if (!raw) return std::nullopt;
  return CasedShortName{*raw, flags};
}

size_t SlotsForName(std::string_view name) {
  if (ShortNameWithCase(name)) return 1;
  // Rounded up, plus one for the short slot: at 13 units a slot, 20 units take 2 + 1 = 3.
  return (ToUtf16(name).size() + dirent::kLongUnits - 1) / dirent::kLongUnits + 1;
}

ShortName ShortAlias(std::string_view name, const std::function<bool(const ShortName&)>& taken) {
  // Leading dots go first, or ".profile" would be all extension; it becomes "PROFIL~1" instead.
  std::string_view rest = name;
  while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  const size_t dot = rest.rfind('.');
  std::string base = AliasPart(rest.substr(0, dot), kBaseChars);
  const std::string extension = dot == std::string_view::npos
                                    ? std::string()
                                    : AliasPart(rest.substr(dot + 1), kExtensionChars);
  if (base.empty()) base = "_";
  for (uint32_t number = 1;; ++number) {
    const std::string tail = "~" + std::to_string(number);
    // The stem gives way as the number grows, to fit both into 8: "~1" leaves six characters,
    // "~10" five.
    const std::string stem = base.substr(0, std::min(base.size(), kBaseChars - tail.size()));
    const ShortName raw = Pack(stem + tail, extension);
    if (!taken(raw)) return raw;
  }
}

uint8_t ShortNameChecksum(std::span<const uint8_t> raw) {
  uint8_t sum = 0;
  for (size_t k = 0; k < dirent::kNameBytes; ++k) {
    // Rotates the sum right by one bit, then adds the byte modulo 256: a sum of 3 and the byte
    // 0x41 give 0x80 + 1 + 0x41 = 0xC2.
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + raw[k]);
  }
  return sum;
}

bool IsStorableName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // `char` may be signed: without the cast, the bytes of non-ASCII characters would be negative
    // and count as control characters.
    if (static_cast<uint8_t>(c) < 0x20) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  for (size_t at = 0; at < name.size();) {
    const Utf8Char c = DecodeUtf8(name, at);
    // Refused here because `ToUtf16` would put "_" instead, and the name would not read back as
    // given.
    if (!c.valid) return false;
    at += c.length;
  }
  return ToUtf16(name).size() <= dirent::kLongestName;
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string units;
  for (size_t at = 0; at < utf8.size();) {
    const Utf8Char c = DecodeUtf8(utf8, at);
    at += c.length;
    if (!c.valid) {
      units += u'_';
    } else if (c.code >= 0x10000) {
      // A surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
      units += static_cast<char16_t>(0xD800 + ((c.code - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c.code - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c.code);
    }
  }
  return units;
}

std::string FromUtf16(std::u16string_view units) {
  std::string out;
  for (size_t k = 0; k < units.size(); ++k) {
    char32_t c = units[k];
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
        units[k + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[k + 1] - 0xDC00);
      ++k;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Half a pair on its own has no valid UTF-8 form.
      c = u'_';
    }
    out += EncodeUtf8(c);
  }
  return out;
}

std::vector<Slot> LongNameSlots(std::string_view name, uint8_t checksum) {
  const std::u16string units = ToUtf16(name);
  const size_t count = (units.size() + dirent::kLongUnits - 1) / dirent::kLongUnits;
  std::vector<Slot> slots;
  for (size_t part = count; part-- > 0;) {
    Slot slot{};
    // Part numbers start at 1. `kLongLast` marks the highest, which is written first, so a reader
    // learns at once how many slots follow.
    slot[dirent::kLongOrder] =
        static_cast<uint8_t>((part + 1) | (part + 1 == count ? dirent::kLongLast : 0));
    slot[dirent::kAttributes] = dirent::kLongNameMark;
    slot[dirent::kLongChecksum] = checksum;
    for (size_t k = 0; k < dirent::kLongUnits; ++k) {
      // A name that fills its last slot exactly gets no zero unit: 13 units take indexes 0 to 12,
      // and index 13 never comes up.
      const size_t index = part * dirent::kLongUnits + k;
      // The name ends with one zero unit, then 0xFFFF fills the slot.
      const char16_t unit = index < units.size()    ? units[index]
                            : index == units.size() ? 0
                                                    : 0xFFFF;
      Put16(slot, dirent::kLongUnitOffsets[k], static_cast<uint16_t>(unit));
    }
    slots.push_back(slot);
  }
  return slots;
}

std::u16string LongNameUnits(std::span<const uint8_t> slot) {
  std::u16string units;
  for (size_t offset : dirent::kLongUnitOffsets) {
    const char16_t unit = Get16(slot, offset);
    if (unit == 0 || unit == 0xFFFF) break;
    units += unit;
  }
  return units;
}

}  // namespace qv::fat
