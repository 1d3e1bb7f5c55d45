#include "platform/terminal/transcript_sink.h"

#include <vector>

#include "platform/console/text_screen.h"
#include "platform/terminal/write_all.h"
#include "platform/text/cp437.h"

namespace qv {

namespace {

std::vector<uint8_t> TrimmedCodes(const TextScreen& screen, int row) {
  int end = TextScreen::kColumns;
  while (end > 0) {
    const uint8_t code = screen.At(row, end).character;
    if (code != ' ' && code != 0) break;
    --end;
  }
  std::vector<uint8_t> codes;
  codes.reserve(static_cast<size_t>(end));
  for (int column = 1; column <= end; ++column) codes.push_back(screen.At(row, column).character);
  return codes;
}

}  // namespace

std::string TranscriptSink::RowLine(const TextScreen& screen, int row) {
  return Cp437ToUtf8(TrimmedCodes(screen, row));
}

std::string TranscriptSink::Line(const TextScreen& screen, int row) const {
  std::string line;
  for (uint8_t code : TrimmedCodes(screen, row)) line += glyphs_.Glyph(code);
  return line;
}

// In the window the transcript shows the whole screen at each wait instead.
void TranscriptSink::LineLeaving(const TextScreen& screen, int row) {
  if (window_) return;
  WriteRow(screen, row);
  if (row == waitRow_) waitRow_ = 0;  // the row is written as it now stands
}

void TranscriptSink::BeforeKeyWait(const TextScreen& screen) {
  if (window_) {
    windowDump_ = WindowDump(screen);
    Write(windowDump_);
    return;
  }
  waitRow_ = screen.CursorRow();
  waitText_ = Line(screen, waitRow_);
  Write(waitText_ + "\n");
}

// A last row that no line end left is written too, unless the last wait
// already showed it as it stands.
void TranscriptSink::Finish(const TextScreen& screen) {
  if (window_) {
    std::string dump = WindowDump(screen);
    if (dump != windowDump_) Write(dump);
    return;
  }
  const int row = screen.CursorRow();
  const std::string line = Line(screen, row);
  if (line.empty() || (row == waitRow_ && line == waitText_)) return;
  Write(line + "\n");
}

void TranscriptSink::WriteRow(const TextScreen& screen, int row) {
  Write(Line(screen, row) + "\n");
}

std::string TranscriptSink::WindowDump(const TextScreen& screen) const {
  std::string dump;
  for (int row = 1; row <= TextScreen::kRows; ++row) dump += Line(screen, row) + "\n";
  return dump;
}

void TranscriptSink::Write(const std::string& text) {
  WriteAll(fd_, text, 0);  // nowhere to write to: the run goes on
}

}  // namespace qv
