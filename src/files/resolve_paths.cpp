#include "files/resolve_paths.h"

#include <algorithm>

#include "files/create_target_dir.h"
#include "files/file_list.h"
#include "files/nested_trees.h"
#include "platform/text/letter_case.h"
#include "run/run.h"
#include "screen/message_line.h"

namespace qv {
namespace {

// Double quotes only group words with blanks; no DOS name holds one.
std::string WithoutQuotes(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return text;
}

std::string DriveOf(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
}

void EndWithBackslash(std::string& directory) {
  if (directory.empty() || directory.back() != '\\') directory += '\\';
}

// The current directory of the record's drive, written from its root.
std::string CurrentDirectoryOf(Run& run, const std::string& drive) {
  return run.files.CurrentDirectory(drive).substr(2);
}

// A drive whose folder is missing or cannot be reached (a dead mount) is a
// drive with no disk in it: the run ends with "Disk not ready" before any
// question is asked or anything is created there. A letter that is not
// mapped at all stays an ordinary missing path.
void RequireReadyDrive(Run& run, const std::string& drive) {
  try {
    run.files.CurrentDirectory(drive);
  } catch (const DosError& error) {
    if (error.number() == err::kDiskNotReady) throw;
  }
}

void FillDriveAndDirectory(Run& run, PathParts& path) {
  if (path.Drive.empty()) path.Drive = run.files.CurrentDirectory("").substr(0, 2);
  RequireReadyDrive(run, path.Drive);
  if (path.Directory.empty()) path.Directory = CurrentDirectoryOf(run, path.Drive);
  EndWithBackslash(path.Directory);
}

void CleanRecordDirectory(Run& run, PathParts& path) {
  path.Directory = CleanDirectory(path.Directory);
  if (path.Directory.empty()) path.Directory = CurrentDirectoryOf(run, path.Drive);
  EndWithBackslash(path.Directory);
}

void ResolveSourceName(Run& run, PathParts& source) {
  if (DirExists(run, source.Drive + source.Directory + source.Name)) {
    source.Directory += source.Name;
    source.Name = "*.*";
  } else if (source.Name.empty() || source.Name == ".") {
    source.Name = "*.*";
  }
  CleanRecordDirectory(run, source);
}

void ResolveTargetName(Run& run, PathParts& target) {
  if (DirExists(run, target.Drive + target.Directory + target.Name)) {
    target.Directory += target.Name;
    target.Name.clear();
  }
  CleanRecordDirectory(run, target);
}

// Several files to one name: the name may become a new directory.
ResolveResult OfferTargetNameAsDirectory(Run& run) {
  PathParts& target = run.TargetPath;
  std::string location = DirectoryLocation(target);
  if (location.back() != '\\') location += '\\';
  if (CreateTargetDir(run, location + target.Name) != 0) return ResolveResult::ManyToOneFile;
  target.Directory += target.Name + "\\";
  target.Name.clear();
  return ResolveResult::PathsOk;
}

// The same directory in another spelling (relative, "..", a link, other
// letter case) is recognised by identity. Where both exist, identity alone
// decides: dir and DIR can be two directories.
bool SameDirectory(Run& run) {
  const PathParts& source = run.SourcePath;
  const PathParts& target = run.TargetPath;
  const std::string from = DirectoryLocation(source);
  const std::string to = DirectoryLocation(target);
  if (run.files.SameEntry(from, to)) return true;
  if (DirExists(run, from) && DirExists(run, to) && run.files.Identity(from)) return false;
  return SameNameIgnoringCase(source.Drive + source.Directory, target.Drive + target.Directory);
}

// The spellings the file services are asked with, as typed: an entry that
// differs only in letter case is still found, and a new file or folder is
// made as the user spelled it.
void KeepTypedSpelling(PathParts& path) {
  path.TypedDirectory = path.Directory;
  path.TypedName = path.Name;
}

void UpperCase(PathParts& path) {
  path.Drive = DosUpper(path.Drive);
  path.Directory = DosUpper(path.Directory);
  path.Name = DosUpper(path.Name);
}

// With /E the target folder must lie outside the source folder's tree, and
// the source folder outside the target's: told before anything is made. A
// target name that a mask makes a folder counts as that folder.
bool TreeIntoItself(Run& run) {
  const PathParts& source = run.SourcePath;
  const PathParts& target = run.TargetPath;
  if (!run.options.IsWholeTree()) return false;
  if (!target.Name.empty() && !HasWildcards(source.Name)) return false;
  std::string to = DirectoryLocation(target);
  if (!target.Name.empty()) to += (to.back() == '\\' ? "" : "\\") + target.Name;
  if (!TreesOverlap(run, DirectoryLocation(source), to)) return false;
  ShowPathMessage(run, "", to, "  and the source folder lie in one tree");
  return true;
}

}  // namespace

bool DirExists(Run& run, const std::string& path) {
  try {
    const std::string saved = run.files.CurrentDirectory(DriveOf(path));
    run.files.ChangeDirectory(path);
    run.files.ChangeDirectory(saved);
    return true;
  } catch (const DosError& error) {
    // A medium that cannot be used at all (a damaged diskette, one another
    // program is writing) is not a missing directory: its own error says why.
    if (!error.detail().empty()) throw;
    return false;
  }
}

ResolveResult ResolvePaths(Run& run) {
  PathParts& source = run.SourcePath;
  PathParts& target = run.TargetPath;
  source = SplitPath(WithoutQuotes(run.SourceArgument));
  target = SplitPath(WithoutQuotes(run.TargetArgument));
  FillDriveAndDirectory(run, source);
  FillDriveAndDirectory(run, target);
  ResolveSourceName(run, source);
  ResolveTargetName(run, target);

  ResolveResult outcome = ResolveResult::PathsOk;
  if (TreeIntoItself(run)) {
    outcome = ResolveResult::OntoItself;
  } else if (!DirExists(run, DirectoryLocation(source))) {
    outcome = ResolveResult::SourcePathMissing;
  } else if (!DirExists(run, DirectoryLocation(target)) &&
             CreateTargetDir(run, DirectoryLocation(target)) != 0) {
    outcome = ResolveResult::TargetPathMissing;
  }
  const bool nested = outcome == ResolveResult::OntoItself;
  if (!nested && !target.Name.empty() && HasWildcards(source.Name)) {
    outcome = OfferTargetNameAsDirectory(run);
  }
  if (target.Name.empty() && SameDirectory(run)) outcome = ResolveResult::OntoItself;

  KeepTypedSpelling(source);
  KeepTypedSpelling(target);
  UpperCase(source);
  UpperCase(target);
  return outcome;
}

}  // namespace qv
