#include "files/left_out.h"

#include <string>

#include "platform/fs/file_services.h"
#include "run/run.h"
#include "screen/message_line.h"

namespace qv {
namespace {

// What a search of the source mask with these attribute bits finds: normal
// files, and the kinds the bits admit besides.
int64_t Found(Run& run, int attributes) {
  const std::string mask = SpelledDirectory(run.SourcePath) + run.SourcePath.Name;
  int64_t count = 0;
  for (std::string name = run.files.FindFirstNamesOnly(mask, attributes); !name.empty();
       name = run.files.FindNext()) {
    ++count;
  }
  return count;
}

}  // namespace

LeftOut CountLeftOut(Run& run, bool foldersCopied) {
  const int64_t normal = Found(run, 0);
  const int64_t withHidden = Found(run, attr::kHidden);
  LeftOut leftOut;
  leftOut.hiddenFiles = withHidden - normal;
  if (!foldersCopied) leftOut.folders = Found(run, attr::kHidden | attr::kDirectory) - withHidden;
  if (foldersCopied) {
    // The walk of the tree met every folder: the ones it left out count,
    // in whichever folder they stand.
    const SourceTree& tree = run.tree;
    leftOut.folders =
        tree.hiddenFolders +
        static_cast<int64_t>(tree.linked.size() + tree.unnamed.size() + tree.repeated.size());
    leftOut.hiddenFiles += tree.hiddenFilesBelow;
  }
  return leftOut;
}

void ShowLeftOut(Run& run, const LeftOut& leftOut) {
  if (!leftOut.Any()) return;
  std::string text;
  if (leftOut.folders > 0) text = std::to_string(leftOut.folders) + " folder(s)";
  if (leftOut.folders > 0 && leftOut.hiddenFiles > 0) text += " and ";
  if (leftOut.hiddenFiles > 0) text += std::to_string(leftOut.hiddenFiles) + " hidden file(s)";
  ShowMessage(run, text + " not copied");
}

}  // namespace qv
