#include "copy/tree_folders.h"

#include <string>

#include "run/run.h"
#include "run/tree_path.h"
#include "screen/message_line.h"

namespace qv {
namespace {

// "a/b/" gives "a/" and "a/b/".
template <typename Each>
void ForEachLevel(std::string_view folder, Each each) {
  for (size_t end = folder.find(kTreeSeparator); end != std::string_view::npos;
       end = folder.find(kTreeSeparator, end + 1)) {
    each(folder.substr(0, end + 1));
  }
}

// A DOS directory location without its final "\": how folders are made.
std::string Location(const std::string& directory, std::string_view treeFolder) {
  std::string path = directory + DosFolderText(treeFolder);
  path.pop_back();
  return path;
}

}  // namespace

bool MakeTargetFolders(Run& run, std::string_view listed) {
  const std::string directory = SpelledDirectory(run.TargetPath);
  bool made = true;
  ForEachLevel(TreeFolderOf(listed), [&](std::string_view level) {
    std::set<std::string>& standing = run.tree.targetFoldersMade;
    if (!made || standing.count(std::string(level)) != 0) return;
    const std::string path = Location(directory, level);
    if (!run.files.Exists(path)) {
      run.files.MakeDirectory(path);
    } else if ((run.files.GetAttributes(path).dosBits & attr::kDirectory) == 0) {
      made = false;
      return;
    }
    standing.insert(std::string(level));
  });
  return made;
}

void NoteMovedOut(Run& run, std::string_view listed) {
  ForEachLevel(TreeFolderOf(listed),
               [&](std::string_view level) { run.tree.movedFrom.insert(std::string(level)); });
}

void FinishTree(Run& run) {
  SourceTree& tree = run.tree;
  if (run.options.IsDryRun() || tree.folders.empty()) return;
  const bool everything = run.SourcePath.Name == "*.*";
  if (everything) {
    // A file in the way of an empty folder was named with the files it
    // stopped, or stops nothing: the folder is not made.
    for (const std::string& folder : tree.folders) MakeTargetFolders(run, folder);
  }
  if (!run.options.IsMove()) return;
  const std::string source = SpelledDirectory(run.SourcePath);
  for (auto folder = tree.folders.rbegin(); folder != tree.folders.rend(); ++folder) {
    if (!everything && tree.movedFrom.count(*folder) == 0) continue;
    try {
      run.files.RemoveDirectory(Location(source, *folder));
    } catch (const DosError&) {
      // It holds something (a hidden file, one the mask left), or cannot
      // go: it stays as it is.
    }
  }
}

void ShowFoldersLeftOut(Run& run) {
  const SourceTree& tree = run.tree;
  for (const std::string& folder : tree.linked) {
    ShowPathMessage(run, "", DosFolderText(folder), "  is a link to a folder: not copied");
  }
  for (const auto& [folder, number] : tree.unreadable) {
    ShowPathMessage(run, "", DosFolderText(folder),
                    "  cannot be read (" + std::to_string(number) + "): not copied");
  }
  for (const std::string& folder : tree.repeated) {
    ShowPathMessage(run, "", DosFolderText(folder),
                    "  is a folder met before in the tree: not copied");
  }
  for (const std::string& folder : tree.unnamed) {
    ShowPathMessage(run, "", DosFolderText(folder), "  has a name no DOS path holds: not copied");
  }
}

}  // namespace qv
