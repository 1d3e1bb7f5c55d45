#pragma once
// The folders of a run that copies subfolders too (/E): made at the target
// as its files need them, and taken away at the source where a move
// emptied them.

#include <string_view>

namespace qv {

struct Run;

// Makes the folders of the listed file `listed` below the target folder
// that do not stand there yet, parents first. No question: the answer for
// the target folder counts for the tree. False, with nothing made below it,
// when something other than a folder has a folder's name; raises
// MakeDirectory's errors.
bool MakeTargetFolders(Run& run, std::string_view listed);
// Notes that a file of the listed path `listed` left its folder.
void NoteMovedOut(Run& run, std::string_view listed);
// After the passes: with the mask *.* every folder of the tree stands at the
// target, empty ones too; a move removes each source folder it emptied,
// deepest first (one that holds anything stays).
void FinishTree(Run& run);
// Names the folders left out of the tree: links, unreadable ones, names no
// DOS path holds.
void ShowFoldersLeftOut(Run& run);

}  // namespace qv
