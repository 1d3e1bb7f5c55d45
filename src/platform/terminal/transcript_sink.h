#pragma once
// The screen as a plain transcript, for output that is not a terminal: lines
// of text without escape sequences, written as the program finishes them.

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/screen_sink.h"
#include "platform/console/text_screen.h"
#include "platform/terminal/glyph_table.h"

namespace qv {

class TranscriptSink : public ScreenSink {
 public:
  // A signal that ends the program writes the row being worked on (a file's
  // line in the middle of its copy), which no line end has written yet.
  // Only one transcript at a time can be reached that way.
  // `wholeFileLines`: a log, read by programs and searched later: a file's
  // line there names its source and target in full, as the host spells
  // them, instead of as the screen shortens them.
  explicit TranscriptSink(int fd, GlyphTable glyphs = GlyphTable::Utf8(),
                          bool wholeFileLines = false);
  ~TranscriptSink() override;
  TranscriptSink(const TranscriptSink&) = delete;
  TranscriptSink& operator=(const TranscriptSink&) = delete;

  void Changed(const TextScreen& screen) override;
  void FileLine(const TextScreen& screen, int row, std::string_view paths,
                int resultColumn) override;
  void Scrolled(const TextScreen& screen) override;

  void LineLeaving(const TextScreen& screen, int row) override;
  void BeforeKeyWait(const TextScreen& screen) override;
  void EnterWindow(const TextScreen&) override { window_ = true; }
  void LeaveWindow(const TextScreen&) override { window_ = false; }
  void Finish(const TextScreen& screen) override;
  // Each message line goes to `fd` as well, -1 for nowhere (the default).
  void CopyMessagesTo(int fd) { messageFd_ = fd; }
  void MessageLine(std::string_view line) override;

 private:
  // A row as the transcript writes it, without its trailing blanks.
  std::string Line(const TextScreen& screen, int row) const;
  bool ShowsFileLine(const TextScreen& screen, int row) const;
  // The characters of a row from column `from` on, without trailing blanks.
  std::string Cells(const TextScreen& screen, int row, int from) const;
  void WriteRow(const TextScreen& screen, int row);
  std::string WindowDump(const TextScreen& screen) const;
  void Write(const std::string& text);

  static constexpr int kTotalBarRow = 1;

  int fd_;
  GlyphTable glyphs_;
  bool wholeFileLines_;
  // The file's line not yet written: its row (0 for none), its paths and
  // where its result stands.
  int fileRow_ = 0;
  std::string filePaths_;
  int fileResultColumn_ = 1;
  std::vector<Cell> fileCells_;  // the row before the result, as the line showed it
  int pendingRow_ = 0;           // the row a signal would write
  bool window_ = false;
  // What the last wait wrote, so the end does not repeat it.
  int waitRow_ = 0;
  std::string waitText_;
  std::string windowDump_;
  bool changedSinceWait_ = true;
  int messageFd_ = -1;
};

}  // namespace qv
