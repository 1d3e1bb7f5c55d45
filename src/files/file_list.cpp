#include "files/file_list.h"

#include "platform/text/cp437.h"
#include "run/run.h"
#include "screen/number_format.h"

namespace qv {

void FileList::Add(std::string name, int64_t size) {
  FileNames.push_back(std::move(name));
  FileSizes.push_back(size);
}

void FileList::MarkDone(size_t index) {
  FileNames[index - 1].clear();
  FileSizes[index - 1] = 0;
}

void FileList::RemoveFileEntry(size_t index) {
  if (index < 1 || index > FileNames.size()) return;
  const auto offset = static_cast<std::ptrdiff_t>(index - 1);
  FileNames.erase(FileNames.begin() + offset);
  FileSizes.erase(FileSizes.begin() + offset);
}

bool FileExists(Run& run, const std::string& name) {
  return run.files.Exists(name);
}

int64_t FileSize(Run& run, const std::string& name) {
  return run.files.FileSize(name);
}

namespace {

int TextLength(const std::string& text) {
  return static_cast<int>(Utf8Length(text));
}

void SetColumns(Run& run) {
  FileList& list = run.list;
  list.ArrowColumn = TextLength(run.SourcePath.Directory) + TextLength(run.SourcePath.Drive) + 13;
  list.ResultColumn = TextLength(run.TargetPath.Drive) + list.ArrowColumn +
                      TextLength(run.TargetPath.Directory) + 17;
}

}  // namespace

size_t ReadFileNames(Run& run) {
  Console& console = run.console;
  const bool window = run.options.IsWindowLayout();
  const bool shown = window || !run.options.IsNoOutput();
  const PathParts& source = run.SourcePath;

  std::string name = run.files.FindFirst(source.Drive + source.Directory + source.Name, 0);
  int headingRow = console.CursorRow();
  int headingColumn = console.CursorColumn();
  const int colour = window ? 14 : 7;
  const int background = window ? 1 : 0;
  if (window) {
    console.SetCursor(23, 3);
  }
  if (shown) {
    console.SetColor(colour, background);
    console.WriteText("Reading filenames...");
  }
  const int countRow = console.CursorRow();
  const int countColumn = console.CursorColumn();

  size_t count = 0;
  while (!name.empty()) {
    ++count;
    if (shown) {
      console.SetCursor(countRow, countColumn);
      console.SetColor(colour, background);
      console.WriteText(FormatPlainNumber(static_cast<int64_t>(count)));
    }
    const int64_t size = FileSize(run, source.Drive + source.Directory + name);
    run.list.Add(name, size);
    run.list.BytesTotal += size;
    name = run.files.FindNext();
  }

  run.list.FileNames.shrink_to_fit();  // the list lives for the whole run
  run.list.FileSizes.shrink_to_fit();
  SetColumns(run);
  if (window) {
    console.SetCursor(23, 3);
    console.SetColor(7, 1);
    console.WriteText(std::string(20, ' '));
    console.NewLine();
    run.list.ArrowColumn += 3;
    run.list.ResultColumn += 3;
  } else if (shown) {
    console.SetCursor(headingRow, headingColumn);
    console.SetColor(7, 0);
    console.WriteText(std::string(20, ' '));
    console.SetCursor(headingRow, headingColumn);
  }
  return count;
}

}  // namespace qv
