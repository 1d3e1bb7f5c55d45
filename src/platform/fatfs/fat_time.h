#pragma once
// Packed DOS dates and times: local time in 2-second steps from 1980 to 2107.

#include <cstdint>

#include "platform/fs/file_services.h"

namespace qv::fat {

struct DosStamp {
  uint16_t time = 0;  // hours << 11 | minutes << 5 | seconds / 2
  uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
};

// Rounds down to the 2-second step; a time before 1980 becomes the first
// moment of 1980, one after 2107 the last of 2107.
DosStamp ToDosStamp(const FileTime& time);
FileTime FromDosStamp(const DosStamp& stamp);
// The present moment.
DosStamp NowStamp();

}  // namespace qv::fat
