#pragma once
// The names of a series of diskette images: the next one after
// backup-01.img is backup-02.img, after disk.img disk2.img.

#include <string>
#include <string_view>

namespace qv::fat {

// The last run of digits in the file name (not in the folders above it)
// goes up by one, keeping its width unless it overflows (09 -> 10, 99 ->
// 100); a name without digits gets a 2 before its extension.
std::string NextImageName(std::string_view path);

}  // namespace qv::fat
