#include "files/file_list.h"

#include <algorithm>

#include "files/rename_move.h"
#include "files/tree_listing.h"
#include "platform/fs/listed_name.h"
#include "platform/text/letter_case.h"
#include "platform/text/utf8.h"
#include "run/run.h"
#include "run/tree_path.h"
#include "screen/file_line_columns.h"
#include "screen/listing_heading.h"
#include "screen/message_line.h"

namespace qv {

bool FileExists(Run& run, const std::string& name) {
  return run.files.Exists(name);
}

int64_t FileSize(Run& run, const std::string& name) {
  return run.files.FileSize(name);
}

std::vector<std::string> SpellingsOf(Run& run, const std::string& directory,
                                     const std::string& name, int attributes) {
  std::vector<std::string> found;
  const std::string folded = FoldNameCase(name);
  for (std::string entry = run.files.FindFirst(directory + name, attributes); !entry.empty();
       entry = run.files.FindNext()) {
    if (FoldNameCase(entry) == folded) found.push_back(std::move(entry));
  }
  return found;
}

namespace {

// Whether anything of the run needs the files' lengths before it takes each
// file: the progress bar, the free-space check, fitting to diskettes, and
// the check after a rename. A run that shows nothing and renames every file
// needs none, and a look at each file costs a call.
bool LengthsNeeded(Run& run) {
  const OptionSet& options = run.options;
  if (options.IsWindowLayout() || !options.IsNoOutput() || options.IsVerify() ||
      options.IsFitToDiskettes()) {
    return true;
  }
  return !MovesByRename(run);
}

// Fills the list with the names the source mask lists, each with its length
// when the search told it, else -1. A mask lists what it matches; a plain
// name means one file.
void ListSourceNames(Run& run, bool lengths) {
  const PathParts& source = run.SourcePath;
  const std::string directory = SpelledDirectory(source);
  if (HasWildcards(source.Name)) {
    const std::string mask = directory + source.Name;
    for (std::string name = lengths ? run.files.FindFirst(mask, 0)
                                    : run.files.FindFirstNamesOnly(mask, 0);
         !name.empty(); name = run.files.FindNext()) {
      run.list.Add(name, run.files.FoundSize());
    }
    return;
  }
  const std::string typed = source.TypedName.empty() ? source.Name : source.TypedName;
  std::vector<std::string> names = SpellingsOf(run, directory, typed, 0);
  if (names.size() <= 1) {
    for (const std::string& name : names) run.list.Add(name, -1);
    return;
  }
  for (const std::string& name : names) {
    if (name == typed) {
      run.list.Add(name, -1);
      return;
    }
  }
  std::string listed;
  for (size_t k = 0; k < names.size(); ++k) {
    listed += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
  }
  ShowMessage(run, typed + " could be " + listed + ": type the name as it is spelled");
  throw DosError(err::kFileNotFound);
}

}  // namespace

size_t ReadFileNames(Run& run) {
  const PathParts& source = run.SourcePath;
  const bool lengths = LengthsNeeded(run);
  ListSourceNames(run, lengths);
  // A target name is one file: the tree is for a target folder.
  if (run.options.IsWholeTree() && run.TargetPath.Name.empty()) ListSubfolders(run);
  ListingHeading heading(run);

  FileList& list = run.list;
  const size_t count = list.FileCount();
  for (size_t index = 1; index <= count; ++index) {
    heading.ShowCount(index);
    // A search gives each file's length with its name; asking again would
    // cost a call per file. Where no length is needed, those not known stay
    // so until the file is taken.
    if (lengths && list.Size(index) < 0) {
      list.SetSize(index, FileSize(run, ListedPathIn(SpelledDirectory(source), list.Name(index))));
    }
    list.BytesTotal += list.CountedSize(index);
  }

  SetFileLineColumns(run);
  heading.Remove();
  return count;
}

}  // namespace qv
