#include "files/tree_listing.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/dos_mask.h"
#include "platform/fs/listed_name.h"
#include "run/run.h"
#include "run/tree_path.h"

namespace qv {
namespace {

struct Entry {
  std::string name;
  int64_t size;
};

// One search of the folder, read whole before anything else asks about its
// entries. Hidden and system entries are not found.
std::vector<Entry> ReadFolder(Run& run, const std::string& folder) {
  std::vector<Entry> entries;
  for (std::string name = run.files.FindFirst(folder + "*.*", attr::kDirectory); !name.empty();
       name = run.files.FindNext()) {
    entries.push_back({std::move(name), run.files.FoundSize()});
  }
  return entries;
}

// A search gives a directory no length: only entries without one are asked.
bool IsFolder(Run& run, const std::string& folder, const Entry& entry) {
  if (entry.size > 0) return false;
  try {
    return (run.files.GetAttributes(WithListedName(folder, entry.name)).dosBits &
            attr::kDirectory) != 0;
  } catch (const DosError&) {
    return false;  // gone since the search: nothing to list
  }
}

bool IsLink(Run& run, const std::string& path) {
  return !run.files.ListedAsNoLink(path) && run.files.IsSymbolicLink(path);
}

class TreeWalk {
 public:
  explicit TreeWalk(Run& run)
      : run_(run),
        top_(SpelledDirectory(run.SourcePath)),
        mask_(run.SourcePath.TypedName.empty() ? run.SourcePath.Name : run.SourcePath.TypedName) {}

  void Walk() {
    if (const auto identity = run_.files.Identity(top_)) walked_.insert(*identity);
    // The source folder's own files are listed already.
    const std::vector<Entry> entries = ReadFolder(run_, top_);
    CountHidden("", entries);
    const std::vector<std::string> top = Subfolders("", entries);
    std::vector<std::string> pending(top.rbegin(), top.rend());
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      run_.tree.folders.push_back(folder);
      std::vector<std::string> below = ListFolder(folder);
      pending.insert(pending.end(), below.rbegin(), below.rend());
    }
  }

 private:
  // Lists the files of `folder` the mask matches; returns its subfolders,
  // in the search's order.
  std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<Entry> entries;
    try {
      entries = ReadFolder(run_, top_ + DosFolderText(folder));
    } catch (const DosError& error) {
      run_.tree.unreadable.emplace_back(folder, error.number());
      return {};
    }
    const std::string dos = top_ + DosFolderText(folder);
    CountHidden(folder, entries);
    std::vector<Entry> files;
    std::vector<Entry> folders;
    for (Entry& entry : entries) {
      (IsFolder(run_, dos, entry) ? folders : files).push_back(std::move(entry));
    }
    for (const Entry& file : files) {
      if (MaskMatches(mask_, file.name)) run_.list.Add(folder + file.name, file.size);
    }
    return Subfolders(folder, folders, false);
  }

  // The subfolders worth walking into, as paths below the source folder;
  // the others are recorded as left out. `unsorted`: the entries are the
  // whole folder, files too.
  std::vector<std::string> Subfolders(const std::string& folder, const std::vector<Entry>& entries,
                                      bool unsorted = true) {
    const std::string dos = top_ + DosFolderText(folder);
    std::vector<std::string> below;
    for (const Entry& entry : entries) {
      if (unsorted && !IsFolder(run_, dos, entry)) continue;
      const std::string path = folder + entry.name + kTreeSeparator;
      if (entry.name.find('\\') != std::string::npos) {
        run_.tree.unnamed.push_back(path);
      } else if (IsLink(run_, WithListedName(dos, entry.name))) {
        run_.tree.linked.push_back(path);
      } else if (WalkedBefore(WithListedName(dos, entry.name))) {
        // A folder mounted inside itself would be walked for ever.
        run_.tree.repeated.push_back(path);
      } else {
        below.push_back(path);
      }
    }
    return below;
  }

  // What a search with the hidden bit finds beside `entries` (the folder's
  // search without it) is left out: counted for the line that says so.
  // The source folder's hidden files are counted with its mask already.
  void CountHidden(const std::string& folder, const std::vector<Entry>& entries) {
    if (run_.options.IsNoOutput()) return;  // the line is not shown
    const std::string dos = top_ + DosFolderText(folder);
    std::set<std::string> seen;
    for (const Entry& entry : entries) seen.insert(entry.name);
    std::vector<std::string> hidden;
    try {
      for (std::string name =
               run_.files.FindFirstNamesOnly(dos + "*.*", attr::kHidden | attr::kDirectory);
           !name.empty(); name = run_.files.FindNext()) {
        if (!seen.contains(name)) hidden.push_back(std::move(name));
      }
    } catch (const DosError&) {
      return;  // the folder's own search tells why it cannot be read
    }
    for (const std::string& name : hidden) {
      if (IsFolder(run_, dos, Entry{name, 0})) {
        ++run_.tree.hiddenFolders;
      } else if (!folder.empty() && MaskMatches(mask_, name)) {
        ++run_.tree.hiddenFilesBelow;
      }
    }
  }

  bool WalkedBefore(const std::string& path) {
    const auto identity = run_.files.Identity(path);
    return identity && !walked_.insert(*identity).second;
  }

  Run& run_;
  std::set<FileIdentity> walked_;
  const std::string top_;
  const std::string mask_;
};

}  // namespace

void ListSubfolders(Run& run) {
  TreeWalk(run).Walk();
}

}  // namespace qv
