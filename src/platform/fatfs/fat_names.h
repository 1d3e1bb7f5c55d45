#pragma once
// Names on a FAT volume: the 8.3 short names with their generated aliases
// (NAME~1.EXT), and the VFAT long names stored beside them in UTF-16.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fatfs/fat_layout.h"

namespace qv::fat {

using ShortName = std::array<uint8_t, dirent::kNameBytes>;
using Slot = std::array<uint8_t, dirent::kBytes>;

// The short name as UTF-8, "NAME.EXT" (code page 437 bytes converted), with
// the small-letter flags that some systems set applied.
std::string ShortNameText(std::span<const uint8_t> raw, uint8_t caseFlags);

// The stored form of `name` when it is already a short name as DOS writes
// one (capitals, at most 8 + 3, only the characters DOS allows); nothing
// when it needs a long name.
std::optional<ShortName> ExactShortName(std::string_view name);

// The stored form of a name that is a short name but for its letter case,
// each of its two parts in capitals or in small letters alone ("f0.bin",
// "README.txt"): the capitals, and the case flags that give the small
// letters back. Nothing when the name needs a long name ("Readme.txt").
struct CasedShortName {
  ShortName raw;
  uint8_t caseFlags = 0;
};
std::optional<CasedShortName> ShortNameWithCase(std::string_view name);

// The slots an entry named `name` takes: one for a short name (in either
// case), else its long-name slots too.
size_t SlotsForName(std::string_view name);

// The alias for a long name: up to six of its characters, "~" and the first
// number that `taken` refuses, and up to three characters of its extension.
ShortName ShortAlias(std::string_view name, const std::function<bool(const ShortName&)>& taken);

uint8_t ShortNameChecksum(std::span<const uint8_t> raw);

// A name a FAT volume can hold: not empty, not "." or "..", valid UTF-8 of
// at most 255 UTF-16 units, no control character and none of \ / : * ? " < > |.
bool IsStorableName(std::string_view name);

std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view units);

// The long-name slots for `name`, in the order they are written (the last
// part first), each carrying the short name's checksum.
std::vector<Slot> LongNameSlots(std::string_view name, uint8_t checksum);

// The characters of a long-name slot, in order; the padding after the end
// of the name dropped.
std::u16string LongNameUnits(std::span<const uint8_t> slot);

}  // namespace qv::fat
