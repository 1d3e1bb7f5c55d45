#pragma once
// The folders below the source folder, for a run that copies them too (/E).

namespace qv {

struct Run;

// Adds to the list the files the source mask matches in every folder below
// the source folder, each under its path below it (run/tree_path.h), parents'
// files before their subfolders', and records in `run.tree` the folders
// listed and those left out: hidden folders (not listed, as hidden files),
// links to folders (not followed), folders that cannot be read, and folders
// whose name no DOS path can hold. Lengths as the search gives them.
void ListSubfolders(Run& run);

}  // namespace qv
