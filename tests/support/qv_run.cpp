/*
 * Runs the program's main flow inside the test process, over scripted keys, a virtual clock and
 * file services built from the drive map. Run and Inside each build a new console, which stays
 * after they return so that the screen can be examined. The functions that read the screen
 * therefore need one of these calls first.
 */
#include "support/qv_run.h"

#include "driver/main_flow.h"
#include "platform/text/cp437.h"
#include "run/run.h"
#include "support/counting_files.h"
#include "support/host_files.h"

namespace qvtest {

QvRun::QvRun() {
  Drive('C');
  cwd_ = drives_['C'];
}

std::filesystem::path QvRun::Drive(char letter) {
  auto found = drives_.find(letter);
  if (found != drives_.end()) return found->second;
  std::filesystem::path host = root_.path() / std::string(1, letter);
  std::filesystem::create_directories(host);
  drives_[letter] = host;
  return host;
}

void QvRun::MapDrive(char letter, const std::filesystem::path& host) {
  // Replaces an earlier mapping of the letter; Drive then returns this path without creating it.
  drives_[letter] = host;
}

std::string QvRun::Mapping() {
  std::string mapping;
  // The map is ordered by letter, so C and D give "C=<host>;D=<host>".
  for (const auto& [letter, host] : drives_) {
    if (!mapping.empty()) mapping += ';';
    mapping += std::string(1, letter) + "=" + host.string();
  }
  // A QV_DRIVES set by the test replaces the whole mapping. The count test comes first because
  // operator[] would add the variable to the environment.
  if (process.env.count("QV_DRIVES")) mapping = process.env["QV_DRIVES"];
  return mapping;
}

void QvRun::Inside(const std::function<void(qv::Run&)>& body) {
  console_ = std::make_unique<qv::Console>(sink, keys, clock, columns, cellSet);
  HostFiles files(Mapping(), cwd_.string());
  qv::Platform platform{*console_, files.services(), process, files.badEntries()};
  qv::Run run(platform);
  body(run);
}

int QvRun::Run(const std::vector<std::string>& args) {
  process.args = args;
  console_ = std::make_unique<qv::Console>(sink, keys, clock, columns, cellSet);
  HostFiles files(Mapping(), cwd_.string());
  CountingFileServices counting(files.services());
  // Declared after files, so the wrapper is destroyed while the real services still exist.
  std::unique_ptr<qv::FileServices> wrapped = wrapFiles ? wrapFiles(files.services()) : nullptr;
  qv::FileServices& services = wrapped ? *wrapped : countCalls ? counting : files.services();
  qv::Platform platform{*console_, services, process, files.badEntries()};
  exitCode = qv::RunProgram(platform);
  if (countCalls) *countCalls = counting.calls;
  return exitCode;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string QvRun::Cells(int row, int column, int count) const {
  std::vector<uint8_t> codes;
  // Columns count from 1 and the right edge ends the loop: on 80 columns, Cells(1, 79, 5) reads
  // columns 79 and 80.
  for (int c = column; c < column + count && c <= Screen().Columns(); ++c) {
    codes.push_back(Screen().At(row, c).character);
  }
  return qv::Cp437ToUtf8(codes);
}

std::string QvRun::Row(int row) const {
  return TrimRight(Screen().RowText(row));
}

std::string QvRun::Text() const {
  std::vector<std::string> rows;
  for (int row = 1; row <= qv::TextScreen::kRows; ++row) rows.push_back(Row(row));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

int QvRun::FindRow(const std::string& text) const {
  for (int row = 1; row <= qv::TextScreen::kRows; ++row) {
    // The row is searched untrimmed, so text ending in blanks can match; the topmost match wins.
    if (Screen().RowText(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

}  // namespace qvtest
