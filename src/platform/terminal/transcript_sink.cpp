#include "platform/terminal/transcript_sink.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/console/text_screen.h"
#include "platform/process/ending_signals.h"
#include "platform/terminal/write_all.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace qv {

namespace {

// The row being written, kept so that a signal that ends the program in the
// middle of a file can still write that file's line: the one piece of
// mutable global state here, as a signal handler can reach nothing else.
// `length` is 0 while the row changes or when it was written already.
struct PendingRow {
  int fd = -1;
  char line[16384] = {};  // a file's line in a log holds two whole paths
  volatile sig_atomic_t length = 0;
};

PendingRow g_row;

// Async-signal-safe: write() only.
void WritePendingRow() {
  const int length = g_row.length;
  if (length <= 0 || g_row.fd < 0) return;
  const size_t used = static_cast<size_t>(length);
  for (size_t done = 0; done < used;) {
    const ssize_t put = write(g_row.fd, g_row.line + done, used - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
  g_row.length = 0;
}

// The last column of a row that shows something, 0 for a blank row.
int LastShown(const TextScreen& screen, int row) {
  int end = screen.Columns();
  while (end > 0) {
    const Cell& cell = screen.At(row, end);
    if ((cell.character != ' ' && cell.character != 0) || !cell.IsPlain()) break;
    --end;
  }
  return end;
}

// A name as a log or standard error may carry it: every control character
// (C0, DEL, and C1 written as UTF-8) becomes a "?", as ls shows it on a
// terminal. A name may hold a line end, or an escape sequence that a terminal
// reading the log through `tee` would obey; every other byte, valid UTF-8 or
// not, stays as the host spells it.
std::string WithoutControls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char next = DecodeUtf8(text, pos);
    const char32_t code = next.valid ? next.code : U' ';
    const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
    if (control) {
      shown += '?';
    } else {
      shown.append(text, pos, next.length);
    }
    pos += next.length;
  }
  return shown;
}

}  // namespace

TranscriptSink::TranscriptSink(int fd, GlyphTable glyphs, bool wholeFileLines)
    : fd_(fd), glyphs_(std::move(glyphs)), wholeFileLines_(wholeFileLines) {
  g_row.length = 0;
  g_row.fd = fd;
  AddLastWords(WritePendingRow);
}

TranscriptSink::~TranscriptSink() {
  RemoveLastWords(WritePendingRow);
  g_row.length = 0;
}

// The row holding the output position, as it now stands, for a signal.
void TranscriptSink::Changed(const TextScreen& screen) {
  changedSinceWait_ = true;
  const int row = screen.CursorRow();
  // The plain layout's total bar is drawn on the top row between a file's
  // line and its percentage; a signal meanwhile must still write the line.
  if (!window_ && row == kTotalBarRow && pendingRow_ != kTotalBarRow && g_row.length > 0) return;
  g_row.length = 0;
  if (window_) return;
  pendingRow_ = row;
  const std::string line = Line(screen, row);
  if (line.empty() || (row == waitRow_ && line == waitText_)) return;
  const size_t length = std::min(line.size(), sizeof g_row.line - 1);
  std::memcpy(g_row.line, line.data(), length);
  g_row.line[length] = '\n';
  g_row.length = static_cast<sig_atomic_t>(length + 1);
}

void TranscriptSink::FileLine(const TextScreen& screen, int row, std::string_view paths,
                              int resultColumn) {
  if (!wholeFileLines_ || window_) return;
  fileRow_ = row;
  filePaths_ = WithoutControls(paths);
  fileResultColumn_ = std::clamp(resultColumn, 1, screen.Columns() + 1);
  fileCells_.assign(screen.Row(row), screen.Row(row) + fileResultColumn_ - 1);
}

// The row still shows the file's line: nothing (a question that covers the
// line while its file is copied) was written over the paths since.
bool TranscriptSink::ShowsFileLine(const TextScreen& screen, int row) const {
  return row == fileRow_ && std::equal(fileCells_.begin(), fileCells_.end(), screen.Row(row));
}

void TranscriptSink::Scrolled(const TextScreen&) {
  if (fileRow_ > 0) --fileRow_;
}

std::string TranscriptSink::Cells(const TextScreen& screen, int row, int from) const {
  std::string text;
  const int end = LastShown(screen, row);
  for (int column = std::max(from, 1); column <= end; ++column) {
    const Cell& cell = screen.At(row, column);
    AppendCellText(text, cell, glyphs_.Glyph(cell.character));
  }
  return text;
}

// A file's line in a log: its two paths whole, then its result.
std::string TranscriptSink::Line(const TextScreen& screen, int row) const {
  if (!ShowsFileLine(screen, row)) return Cells(screen, row, 1);
  std::string result = Cells(screen, row, fileResultColumn_);
  result.erase(0, result.find_first_not_of(' '));
  return result.empty() ? filePaths_ : filePaths_ + " " + result;
}

// In the window the transcript shows the whole screen at each wait instead.
void TranscriptSink::LineLeaving(const TextScreen& screen, int row) {
  changedSinceWait_ = true;
  if (window_) return;
  g_row.length = 0;
  WriteRow(screen, row);
  if (row == waitRow_) waitRow_ = 0;  // the row is written as it now stands
  if (row == fileRow_) fileRow_ = 0;
}

// A wait on a screen that has not changed since the last one (a question
// that ignored a key) writes nothing again.
void TranscriptSink::BeforeKeyWait(const TextScreen& screen) {
  if (!changedSinceWait_) return;
  changedSinceWait_ = false;
  if (window_) {
    windowDump_ = WindowDump(screen);
    Write(windowDump_);
    return;
  }
  waitRow_ = screen.CursorRow();
  waitText_ = Line(screen, waitRow_);
  g_row.length = 0;
  Write(waitText_ + "\n");
}

// A last row that no line end left is written too, unless the last wait
// already showed it as it stands.
void TranscriptSink::Finish(const TextScreen& screen) {
  g_row.length = 0;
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

void TranscriptSink::MessageLine(std::string_view line) {
  if (messageFd_ < 0) return;
  WriteAll(messageFd_, WithoutControls(line) + "\n", 0);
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
