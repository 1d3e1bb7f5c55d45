/*
 * Turns the kernel's monotonic clocks into single nanosecond counts, and sleeps through signals.
 */
#include <time.h>

#include <cerrno>

#include "platform/console/clock.h"

namespace qv {

namespace {

int64_t NanosOf(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int64_t SystemClock::NowNanos() {
  return NanosOf(CLOCK_MONOTONIC);
}

int64_t SystemClock::CoarseNanos() {
  return NanosOf(CLOCK_MONOTONIC_COARSE);
}

void SystemClock::Delay(double seconds) {
  if (seconds <= 0) return;
  timespec left{};
  left.tv_sec = static_cast<time_t>(seconds);
  // 2.5 seconds becomes 2 s and 500,000,000 ns.
  left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
  // A signal ends the sleep early with the unslept time stored in `left`, so only the remainder is
  // waited.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace qv
