#include "copy/existing_target.h"

#include <algorithm>

#include "copy/files_made.h"
#include "files/file_list.h"
#include "platform/console/keyboard.h"
#include "platform/fs/listed_name.h"
#include "platform/text/letter_case.h"
#include "run/run.h"
#include "run/tree_path.h"
#include "screen/message_line.h"
#include "screen/palette.h"
#include "screen/shortened_path.h"

namespace qv {
namespace {

// A listed path in the spelling of the entry that stands at it, if any.
std::string Respelled(Run& run, const std::string& path, bool* found = nullptr) {
  const auto listed = SplitListedName(path);
  if (!listed) return path;
  const auto spelling = run.files.ExistingSpelling(path);
  if (found != nullptr) *found = spelling.has_value();
  return spelling ? WithListedName(listed->directory, *spelling) : path;
}

// DOS rule on one name: up to and including its first ".", then "BAK";
// ".BAK" added when it has none.
std::string BackupOfName(std::string_view name) {
  const size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string(name) + ".BAK"
                                       : std::string(name.substr(0, dot + 1)) + "BAK";
}

// A file this run wrote is never replaced by a later one: two source names
// that differ only in case lead to one target. Any other target stays under
// its name until the new copy is complete and takes its place: nothing is
// deleted here.
TargetDecision Replace(Run& run, const std::string& target) {
  if (MadeByThisRun(run, target)) return TargetDecision::KeepOwnTarget;
  return TargetDecision::ReplaceTarget;
}

// A backup deletes an older backup of the same name, which must not be one
// this run wrote.
TargetDecision BackUpLater(Run& run, const std::string& target) {
  return BackupNameFor(run, target, "") ? TargetDecision::GoOn : TargetDecision::NoBackupName;
}

// A backup may replace one that an earlier run left, never a file of this
// run (a copy, a moved file, or the backup of another file).
bool FreeForBackup(Run& run, const std::string& backup) {
  return !FileExists(run, backup) || !MadeByThisRun(run, backup);
}

// Window: the message line. Plain: the file's own line, where its file line
// will be written next.
void PlaceQuestion(Run& run) {
  PlaceOnMessageLine(run, run.options.IsWindowLayout() ? kWhite : kLightGrey);
  if (!run.options.IsWindowLayout()) run.console.SetCursor(run.CurrentRow, 1);
}

// The erase covers the question also where it is wider than the message
// line (a name kept to 12 cells on a narrow terminal).
void ClearQuestion(Run& run, const std::string& question) {
  EraseMessageLine(run, run.CurrentRow,
                   std::max(MessageLineWidth(run), TextCells(question, ScreenCells(run))));
}

char Ask(Run& run, const std::string& question, const char* answers) {
  Console& console = run.console;
  console.WriteText(question);
  console.ShowCursor(true);
  char key = WaitForChoice(run, answers, kEscape);
  console.ShowCursor(false);
  ClearQuestion(run, question);
  return key == kEscape ? 'A' : key;
}

bool SameName(const std::string& a, const std::string& b) {
  return SameNameIgnoringCase(a, b);
}

}  // namespace

bool TargetEntryExists(Run& run, const std::string& target) {
  if (FileExists(run, target)) return true;
  try {
    const int bits = run.files.GetAttributes(target).dosBits;
    if ((bits & attr::kDirectory) != 0 || run.files.IsSymbolicLink(target)) return false;
    if ((bits & attr::kHidden) != 0) return true;
    // A file with the system bit (on a diskette); on Linux the bit marks
    // what is no regular file, which has no length and is never replaced.
    if ((bits & attr::kSystem) == 0) return false;
    run.files.FileSize(target);
    return true;
  } catch (const DosError&) {
    return false;
  }
}

bool FolderAt(Run& run, const std::string& path) {
  try {
    return (run.files.GetAttributes(path).dosBits & attr::kDirectory) != 0;
  } catch (const DosError&) {
    return false;
  }
}

std::string TargetPathFor(Run& run, const std::string& name, bool& found) {
  const PathParts& target = run.TargetPath;
  if (target.Name.empty())
    return Respelled(run, ListedPathIn(SpelledDirectory(target), name), &found);
  const std::string given = target.TypedName.empty() ? target.Name : target.TypedName;
  return Respelled(run, WithListedName(SpelledDirectory(target), given), &found);
}

TargetDecision AskOnExisting(Run& run, const std::string& name, const std::string& target) {
  switch (run.options.ExistingTargetMode()) {
    case TargetMode::Overwrite:
      return Replace(run, target);
    case TargetMode::Skip:
      return TargetDecision::SkipFile;
    case TargetMode::Backup:
      return BackUpLater(run, target);
    case TargetMode::Prompt:
      break;
  }
  PlaceQuestion(run);
  static constexpr char kAnswers[] = {'P', 'R', 'S', 'B', 'A', kEscape, '\0'};
  static constexpr std::string_view kQuestion =
      " exists! (R)eplace, (S)kip, (B)ackup, (A)bort, stop (P)rompt? ";
  const size_t room = NameRoom(run, kQuestion.size());
  switch (
      Ask(run, ShortenPath("", name, room, ScreenCells(run)) + std::string(kQuestion), kAnswers)) {
    case 'R':
      return Replace(run, target);
    case 'B':
      return BackUpLater(run, target);
    case 'S':
      return TargetDecision::SkipFile;
    case 'P':
      return AskWhatNext(run, target);
    default:
      return TargetDecision::StopRun;
  }
}

TargetDecision AskWhatNext(Run& run, const std::string& target) {
  // The plain layout asks on the same line, still at its column 1.
  PlaceOnMessageLine(run, run.options.IsWindowLayout() ? kWhite : kLightGrey);
  static constexpr char kAnswers[] = {'R', 'S', 'B', 'A', kEscape, '\0'};
  switch (Ask(run, "What to do next? (R)eplace, (S)kip, (B)ackup, (A)bort now? ", kAnswers)) {
    case 'R':
      run.options.ApplyOption("/K");
      return Replace(run, target);
    case 'B':
      run.options.ApplyOption("/B");
      return BackUpLater(run, target);
    case 'S':
      run.options.ApplyOption("/S");
      return TargetDecision::SkipFile;
    default:
      return TargetDecision::StopRun;
  }
}

std::string BackupName(const std::string& path) {
  if (const auto listed = SplitListedName(path)) {
    return WithListedName(listed->directory, BackupOfName(listed->name));
  }
  const size_t slash = path.rfind('\\');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, nameStart) + BackupOfName(std::string_view(path).substr(nameStart));
}

std::optional<std::string> BackupNameFor(Run& run, const std::string& path,
                                         const std::string& source) {
  // One backup generation: an older backup in another letter case is the
  // older backup.
  const std::string backup = Respelled(run, BackupName(path));
  // A file whose extension already is BAK, or a backup name that leads to the
  // source itself, would lose contents: the backup then gets ".BAK" added,
  // as it does where the rule's name holds a file of this run (IMG_1.JPG
  // and IMG_1.CR2 both back up to IMG_1.BAK).
  const bool losesContents = SameName(backup, path) || run.files.SameEntry(backup, path) ||
                             (!source.empty() && run.files.SameEntry(backup, source));
  if (!losesContents && FreeForBackup(run, backup)) return backup;
  const std::string whole = Respelled(run, path + ".BAK");
  if (FreeForBackup(run, whole)) return whole;
  return std::nullopt;
}

std::string MakeBackup(Run& run, const std::string& path, const std::string& source) {
  const auto backup = BackupNameFor(run, path, source);
  if (!backup) throw DosError(err::kFileExists);
  if (FileExists(run, *backup)) run.files.DeleteFile(*backup);
  run.files.RenameFile(path, *backup);
  // The backup is this run's own from now on: no later backup replaces it.
  RememberMadeName(run, *backup);
  return *backup;
}

}  // namespace qv
