#pragma once
// The sources of a move that copies (across drives or file systems) go only
// once their copies are durable. Syncing each copy on its own costs more than
// the copy of a small file, so the copies of a batch are made durable
// together, by one sync of the target's file system, and only then are the
// batch's sources deleted. Whenever the program stops, each file is whole on
// one side at least.

#include <cstdint>
#include <string>
#include <vector>

#include "copy/move_source.h"

namespace qv {

struct Run;

class MoveBatch {
 public:
  explicit MoveBatch(Run& run) : run_(run) {}
  // Never raises; the sources still waiting stay where they are.
  ~MoveBatch();
  MoveBatch(const MoveBatch&) = delete;
  MoveBatch& operator=(const MoveBatch&) = delete;

  // Whether the copy to `target` should be synced by itself (true) or can
  // wait for its batch. The target's file system is asked once.
  bool SyncEachCopy(const std::string& target);

  // A copy is in place under its name and counted as moved: its source goes
  // when the batch is finished, if it is still the file copied and the copy
  // still stands (DeleteMovedSource). Ending signals wait while a batch is
  // open.
  void Add(MovedFile moved);

  // Before a file of `length` bytes is copied: a batch that it would take
  // past its bound in bytes is finished first, so no signal waits for long.
  void MakeRoomFor(int64_t length);

  // Finishes a batch that is full in files, bytes or time.
  void FinishWhenFull();

  // Makes the batch's copies durable, then deletes their sources. A source
  // that stays (changed, its copy gone, its delete refused) is counted as
  // copied instead of moved and waits in KeptSources; a failing sync keeps
  // every source of the batch so and raises its error.
  void Finish();

  // A source that stayed after its line called it moved, and why.
  struct Kept {
    std::string name;
    std::string why;
  };
  // The sources kept since the last call, for the pass to report.
  std::vector<Kept> TakeKept();

  // As Finish, for an error already on its way: this one's own error is
  // dropped (the counts still follow what was done).
  void FinishQuietly() noexcept;

 private:
  void DeleteSource(const MovedFile& moved);
  void CountKept(int64_t files);
  void Release();

  Run& run_;
  enum class Mode { Unknown, Batched, EachOnItsOwn } mode_ = Mode::Unknown;
  std::vector<MovedFile> waiting_;
  std::vector<Kept> kept_;
  int64_t bytes_ = 0;
  int64_t openedAt_ = 0;
};

}  // namespace qv
