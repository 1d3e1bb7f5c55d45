#include "copy/move_batch.h"

#include <utility>

#include "run/run.h"

namespace qv {
namespace {

// The bounds of one batch. A sync of a busy shared disk can take tens of
// milliseconds, so small files go a thousand to a sync; the bytes and the
// time bound how much a sync has to write and how long a signal waits (the
// deletes after the sync add to that: a thousand on a slow disk take some
// tenths of a second).
constexpr size_t kMostFiles = 1024;
constexpr int64_t kMostBytes = int64_t{32} << 20;
constexpr int64_t kMostNanos = 500'000'000;

}  // namespace

MoveBatch::~MoveBatch() {
  if (!waiting_.empty()) run_.io.process.HoldEndingSignals(false);
}

bool MoveBatch::SyncEachCopy(const std::string& target) {
  if (mode_ == Mode::Unknown) {
    mode_ = run_.files.CanSyncFileSystem(target) ? Mode::Batched : Mode::EachOnItsOwn;
  }
  return mode_ == Mode::EachOnItsOwn;
}

void MoveBatch::Add(MovedFile moved) {
  if (waiting_.empty()) {
    run_.io.process.HoldEndingSignals(true);
    openedAt_ = run_.console.NowNanos();
  }
  bytes_ += moved.copied.length;
  waiting_.push_back(std::move(moved));
}

void MoveBatch::MakeRoomFor(int64_t length) {
  if (!waiting_.empty() && bytes_ + length > kMostBytes) Finish();
}

void MoveBatch::FinishWhenFull() {
  if (waiting_.empty()) return;
  if (waiting_.size() >= kMostFiles || bytes_ >= kMostBytes ||
      run_.console.NowNanos() - openedAt_ >= kMostNanos) {
    Finish();
  }
}

void MoveBatch::Finish() {
  if (waiting_.empty()) return;
  size_t done = 0;
  try {
    // Every copy of the batch lies in the target's folder, on one file
    // system: one sync makes them all durable.
    run_.files.SyncFileSystem(waiting_.front().target);
    for (; done < waiting_.size(); ++done) DeleteSource(waiting_[done]);
  } catch (...) {
    // These were copied, not moved: their sources stay.
    CountKept(static_cast<int64_t>(waiting_.size() - done));
    Release();
    throw;
  }
  Release();
}

void MoveBatch::DeleteSource(const MovedFile& moved) {
  // A delete refused after all keeps this source; the others still go.
  std::string why = DeleteOrSayWhyKept(run_.files, moved);
  if (why.empty()) return;
  CountKept(1);
  kept_.push_back({moved.shownName, std::move(why)});
}

void MoveBatch::CountKept(int64_t files) {
  run_.counters.MovedCount -= files;
  run_.counters.CopiedCount += files;
  run_.counters.SourceKeptCount += files;
}

std::vector<MoveBatch::Kept> MoveBatch::TakeKept() {
  return std::exchange(kept_, {});
}

void MoveBatch::FinishQuietly() noexcept {
  try {
    Finish();
  } catch (...) {
  }
}

void MoveBatch::Release() {
  const bool wasOpen = !waiting_.empty();
  waiting_.clear();
  bytes_ = 0;
  if (wasOpen) run_.io.process.HoldEndingSignals(false);
}

}  // namespace qv
