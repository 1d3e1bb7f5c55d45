#pragma once
#include <cstdint>

namespace qv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds.
  virtual int64_t NowNanos() = 0;
  virtual void Delay(double seconds) = 0;
};

class SystemClock : public Clock {
 public:
  int64_t NowNanos() override;
  void Delay(double seconds) override;
};

}  // namespace qv
