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
  // when the batch is finished. Ending signals wait while a batch is open.
  void Add(const std::string& source, const std::string& target, int64_t length);

  // Before a file of `length` bytes is copied: a batch that it would take
  // past its bound in bytes is finished first, so no signal waits for long.
  void MakeRoomFor(int64_t length);

  // Finishes a batch that is full in files, bytes or time.
  void FinishWhenFull();

  // Makes the batch's copies durable, then deletes their sources. When that
  // fails, the files whose sources stay are counted as copied instead of
  // moved, and the error is raised.
  void Finish();

  // As Finish, for an error already on its way: this one's own error is
  // dropped (the counts still follow what was done).
  void FinishQuietly() noexcept;

 private:
  struct Waiting {
    std::string source;
    std::string target;
  };
  void DeleteSource(const std::string& source);
  void Release();

  Run& run_;
  enum class Mode { Unknown, Batched, EachOnItsOwn } mode_ = Mode::Unknown;
  std::vector<Waiting> waiting_;
  int64_t bytes_ = 0;
  int64_t openedAt_ = 0;
};

}  // namespace qv
