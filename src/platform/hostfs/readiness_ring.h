#pragma once
// Whether a descriptor may have something to read, known without a call.

namespace qv {

// A kernel submission ring with one poll request on a descriptor. When the
// descriptor becomes readable, the kernel marks the ring's shared memory in
// the very call that made it so (another program's rename included), so a
// look at that memory tells whether a read could find anything. Where no
// such ring can be had (an old kernel, a sandbox that refuses it), every
// question answers "maybe", and the caller reads as it would without it.
class ReadinessRing {
 public:
  // Watches `descriptor`, which the caller keeps open while this lives.
  explicit ReadinessRing(int descriptor);
  ~ReadinessRing();
  ReadinessRing(const ReadinessRing&) = delete;
  ReadinessRing& operator=(const ReadinessRing&) = delete;

  // False only when the descriptor had nothing to read at the last Rearm
  // and nothing has arrived since. True takes the news away: the caller
  // reads the descriptor dry and then calls Rearm.
  bool MayBeReadable();
  // Asks again for the next time the descriptor becomes readable; what
  // arrived since the read makes the next MayBeReadable true.
  void Rearm();

 private:
  bool Submit();
  void Close();

  int descriptor_;
  int ring_ = -1;
  bool armed_ = false;
  void* rings_ = nullptr;
  unsigned long ringsSize_ = 0;
  void* entries_ = nullptr;
  unsigned long entriesSize_ = 0;
  // Into the shared memory.
  unsigned* sqTail_ = nullptr;
  unsigned* sqMask_ = nullptr;
  unsigned* sqArray_ = nullptr;
  unsigned* sqFlags_ = nullptr;
  unsigned* cqHead_ = nullptr;
  unsigned* cqTail_ = nullptr;
};

}  // namespace qv
