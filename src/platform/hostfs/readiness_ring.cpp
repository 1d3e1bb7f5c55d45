#include "platform/hostfs/readiness_ring.h"

#include <linux/io_uring.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

unsigned* At(void* base, unsigned offset) {
  return reinterpret_cast<unsigned*>(static_cast<char*>(base) + offset);
}

unsigned LoadAcquire(const unsigned* where) {
  return __atomic_load_n(where, __ATOMIC_ACQUIRE);
}

// The ring's memory at `offset`, shared with the kernel; null when refused.
void* MapShared(int ring, size_t size, off_t offset) {
  void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring, offset);
  return at == MAP_FAILED ? nullptr : at;
}

void StoreRelease(unsigned* where, unsigned value) {
  __atomic_store_n(where, value, __ATOMIC_RELEASE);
}

}  // namespace

ReadinessRing::ReadinessRing(int descriptor) : descriptor_(descriptor) {
  if (descriptor_ < 0) return;
  io_uring_params params{};
  // The kernel then only flags the ring when the poll fires (in the call
  // that made the descriptor readable) and leaves the rest of the work for
  // this program's next call, instead of interrupting it.
  params.flags = IORING_SETUP_COOP_TASKRUN | IORING_SETUP_TASKRUN_FLAG;
  ring_ = static_cast<int>(syscall(__NR_io_uring_setup, 2, &params));
  if (ring_ < 0) return;
  if ((params.features & IORING_FEAT_SINGLE_MMAP) == 0) {
    Close();
    return;
  }
  ringsSize_ = std::max(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                        params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
  rings_ = MapShared(ring_, ringsSize_, IORING_OFF_SQ_RING);
  entriesSize_ = params.sq_entries * sizeof(io_uring_sqe);
  entries_ = rings_ ? MapShared(ring_, entriesSize_, IORING_OFF_SQES) : nullptr;
  if (entries_ == nullptr) {
    Close();
    return;
  }
  sqTail_ = At(rings_, params.sq_off.tail);
  sqMask_ = At(rings_, params.sq_off.ring_mask);
  sqArray_ = At(rings_, params.sq_off.array);
  sqFlags_ = At(rings_, params.sq_off.flags);
  cqHead_ = At(rings_, params.cq_off.head);
  cqTail_ = At(rings_, params.cq_off.tail);
  if (!Submit()) Close();
}

ReadinessRing::~ReadinessRing() {
  Close();
}

void ReadinessRing::Close() {
  if (entries_ != nullptr) munmap(entries_, entriesSize_);
  if (rings_ != nullptr) munmap(rings_, ringsSize_);
  entries_ = rings_ = nullptr;
  if (ring_ >= 0) close(ring_);
  ring_ = -1;
  armed_ = false;
}

bool ReadinessRing::Submit() {
  const unsigned tail = *sqTail_;
  const unsigned index = tail & *sqMask_;
  auto* entry = static_cast<io_uring_sqe*>(entries_) + index;
  std::memset(entry, 0, sizeof *entry);
  entry->opcode = IORING_OP_POLL_ADD;
  entry->fd = descriptor_;
  entry->poll32_events = POLLIN;
  sqArray_[index] = index;
  StoreRelease(sqTail_, tail + 1);
  armed_ = syscall(__NR_io_uring_enter, ring_, 1, 0, 0, nullptr, 0) == 1;
  return armed_;
}

bool ReadinessRing::MayBeReadable() {
  if (!armed_) return true;
  // The poll fired: either its completion is posted already, or the kernel
  // flagged that it waits to be posted at this program's next call.
  const unsigned tail = LoadAcquire(cqTail_);
  if (tail != *cqHead_) {
    StoreRelease(cqHead_, tail);
    armed_ = false;
    return true;
  }
  if ((LoadAcquire(sqFlags_) & IORING_SQ_TASKRUN) != 0) {
    // Posted by the read that follows; taken away at the next question.
    return true;
  }
  return false;
}

void ReadinessRing::Rearm() {
  if (ring_ < 0 || armed_) return;
  if (!Submit()) Close();
}

}  // namespace qv
