#pragma once

namespace qv {

// How one entry of a pass ended.
enum class CopyOutcome {
  Done = -1,
  SourceMissing = 1,
  SameFile = 2,
  NoSpace = 3,
  Aborted = 4,
  Skipped = 5,
  // The target's drive cannot hold a file of this name.
  BadName = 6,
  // The copy ended short of the length its open found: the source shrank, or
  // could not be read whole. Nothing took the target's name.
  SourceChanged = 7,
  // A move of a file its delete would be refused for: nothing was done.
  SourceStays = 8,
  // A folder stands at the target's name, or at the name its backup needs.
  FolderInTheWay = 9,
  // A file stands where a folder of the file's path below the target folder
  // must be (/E): the folder cannot be made.
  NoTargetFolder = 10,
};

// The target decision for an entry whose target exists. GoOn keeps an
// existing target as a backup; ReplaceTarget lets the new copy take its place
// once the copy is complete. KeepOwnTarget: the target is a file this run
// wrote, which a replace or a backup would lose; it stays and the entry is
// skipped. NoBackupName: the backup wanted would replace a file this run
// made under each name it may take; the target stays and the file is not
// done.
enum class TargetDecision {
  GoOn = 0,
  SkipFile = -1,
  ReplaceTarget = 1,
  StopRun = 2,
  KeepOwnTarget = 3,
  NoBackupName = 4
};

inline constexpr int64_t kVerifyWindowBytes = 1024;

}  // namespace qv
