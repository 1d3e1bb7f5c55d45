#include "platform/fatfs/fat_time.h"

#include <ctime>

namespace qv::fat {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

// The local time of a moment. localtime_r reads the time zone once per
// process; localtime and mktime look at it again on every call.
std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return std::tm{};
  return local;
}

// The moment a local time names: as if it were UTC, less the zone's offset
// at about that moment, asked once more where the offset changes on the way.
std::time_t FromLocalTime(std::tm local) {
  const std::time_t asUtc = timegm(&local);
  std::tm probe = LocalTime(asUtc);
  std::time_t moment = asUtc - (timegm(&probe) - asUtc);
  probe = LocalTime(moment);
  return asUtc - (timegm(&probe) - moment);
}

}  // namespace

DosStamp ToDosStamp(const FileTime& time) {
  const auto seconds = static_cast<std::time_t>(time.seconds);
  const std::tm local = LocalTime(seconds);
  const int year = local.tm_year + 1900;
  if (year < kFirstYear) return DosStamp{0, static_cast<uint16_t>(1 << 5 | 1)};
  if (year > kLastYear) {
    return DosStamp{static_cast<uint16_t>(23 << 11 | 59 << 5 | 29),
                    static_cast<uint16_t>((kLastYear - kFirstYear) << 9 | 12 << 5 | 31)};
  }
  DosStamp stamp;
  stamp.time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  stamp.date =
      static_cast<uint16_t>((year - kFirstYear) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  return stamp;
}

FileTime FromDosStamp(const DosStamp& stamp) {
  std::tm local{};
  local.tm_year = (stamp.date >> 9) + kFirstYear - 1900;
  local.tm_mon = (stamp.date >> 5 & 15) - 1;
  local.tm_mday = stamp.date & 31;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = stamp.time >> 5 & 63;
  local.tm_sec = (stamp.time & 31) * 2;
  // A zero date (never set) is read as the first day of 1980.
  if (local.tm_mon < 0) local.tm_mon = 0;
  if (local.tm_mday == 0) local.tm_mday = 1;
  const std::time_t seconds = FromLocalTime(local);
  return FileTime{seconds == -1 ? 0 : static_cast<int64_t>(seconds), 0};
}

DosStamp NowStamp() {
  return ToDosStamp(FileTime{static_cast<int64_t>(std::time(nullptr)), 0});
}

}  // namespace qv::fat
