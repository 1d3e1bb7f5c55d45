#include "platform/terminal/transcript_sink.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/console/text_screen.h"
#include "platform/process/ending_signals.h"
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

// The row being written, kept so that a signal that ends the program in the
// middle of a file can still write that file's line: the one piece of
// mutable global state here, as a signal handler can reach nothing else.
// `length` is 0 while the row changes or when it was written already.
struct PendingRow {
  int fd = -1;
  char glyphs[256][8] = {};
  unsigned char glyphLength[256] = {};
  unsigned char codes[TextScreen::kColumns] = {};
  volatile sig_atomic_t length = 0;
};

PendingRow g_row;

// Async-signal-safe: write() only.
void WritePendingRow() {
  const int length = g_row.length;
  if (length <= 0 || g_row.fd < 0) return;
  char line[TextScreen::kColumns * 8 + 1];
  size_t used = 0;
  for (int i = 0; i < length; ++i) {
    const unsigned char code = g_row.codes[i];
    for (unsigned k = 0; k < g_row.glyphLength[code]; ++k) line[used++] = g_row.glyphs[code][k];
  }
  line[used++] = '\n';
  for (size_t done = 0; done < used;) {
    const ssize_t put = write(g_row.fd, line + done, used - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
  g_row.length = 0;
}

}  // namespace

TranscriptSink::TranscriptSink(int fd, GlyphTable glyphs) : fd_(fd), glyphs_(std::move(glyphs)) {
  g_row.length = 0;
  g_row.fd = fd;
  for (int code = 0; code < 256; ++code) {
    const std::string_view glyph = glyphs_.Glyph(static_cast<uint8_t>(code));
    const size_t length = std::min(glyph.size(), sizeof g_row.glyphs[0]);
    std::memcpy(g_row.glyphs[code], glyph.data(), length);
    g_row.glyphLength[code] = static_cast<unsigned char>(length);
  }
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
  int end = TextScreen::kColumns;
  while (end > 0 && (screen.At(row, end).character == ' ' || screen.At(row, end).character == 0)) {
    --end;
  }
  for (int column = 1; column <= end; ++column) {
    g_row.codes[column - 1] = screen.At(row, column).character;
  }
  if (!(row == waitRow_ && Line(screen, row) == waitText_)) g_row.length = end;
}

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
  changedSinceWait_ = true;
  if (window_) return;
  g_row.length = 0;
  WriteRow(screen, row);
  if (row == waitRow_) waitRow_ = 0;  // the row is written as it now stands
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
  WriteAll(messageFd_, std::string(line) + "\n", 0);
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
