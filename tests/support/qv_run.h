#pragma once
// Runs the whole program in-process: arguments, environment, drives mapped
// onto fresh temporary directories, scripted keys and virtual time in; the
// exit code, every screen cell and the files out.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace qv {
struct Run;
}

namespace qvtest {

class QvRun {
 public:
  QvRun();

  // The host directory behind a drive letter (made on first use; C: exists
  // from the start and is the current drive).
  std::filesystem::path Drive(char letter);
  // Maps a letter onto any host directory (which need not exist).
  void MapDrive(char letter, const std::filesystem::path& host);
  // The process's working directory for the run (default: C:'s root).
  void SetWorkingDirectory(const std::filesystem::path& host) { cwd_ = host; }

  int Run(const std::vector<std::string>& args);
  // Runs `body` on a run state over the same platform, for calling one
  // operation directly.
  void Inside(const std::function<void(qv::Run&)>& body);

  const qv::TextScreen& Screen() const { return console_->Screen(); }
  // `count` cells of a row from `column`, as UTF-8.
  std::string Cells(int row, int column, int count) const;
  // A row's characters as UTF-8 with trailing blanks removed.
  std::string Row(int row) const;
  // Every row, trimmed, one per line, trailing empty rows dropped.
  std::string Text() const;
  uint8_t Attribute(int row, int column) const { return Screen().At(row, column).attribute; }
  // The row that holds `text`, or 0.
  int FindRow(const std::string& text) const;

  // When set, every file-service call of the run is counted here.
  std::map<std::string, int>* countCalls = nullptr;
  // When set, the run's file services are the ones this makes around the
  // real ones (to watch or disturb calls).
  std::function<std::unique_ptr<qv::FileServices>(qv::FileServices& real)> wrapFiles;

  // The screen of the plain layout: the width and kind of cells of the
  // terminal it stands for (80 columns of code page 437 unless set).
  int columns = qv::TextScreen::kColumns;
  qv::CellSet cellSet = qv::CellSet::Cp437;

  ScriptedKeyboard keys;
  VirtualClock clock;
  RecordingSink sink;
  FakeProcess process;
  int exitCode = -1;

 private:
  TempDir root_;
  std::map<char, std::filesystem::path> drives_;
  std::filesystem::path cwd_;
  std::string Mapping();
  std::unique_ptr<qv::Console> console_;
};

std::string TrimRight(std::string text);

}  // namespace qvtest
