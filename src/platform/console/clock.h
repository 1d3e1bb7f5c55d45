#pragma once
#include <cstdint>

namespace qv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds.
  virtual int64_t NowNanos() = 0;
  // The same time, cheaper to read and up to a few milliseconds behind: for
  // pacing that asks often and needs no finer steps.
  virtual int64_t CoarseNanos() { return NowNanos(); }
  virtual void Delay(double seconds) = 0;
};

class SystemClock : public Clock {
 public:
  int64_t NowNanos() override;
  int64_t CoarseNanos() override;
  void Delay(double seconds) override;
};

}  // namespace qv
