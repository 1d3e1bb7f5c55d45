#include "platform/terminal/transcript_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/console/text_screen.h"
#include "platform/process/ending_signals.h"

namespace {

// A transcript written into a pipe, read back as one text.
class TranscriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0);
    sink_ = std::make_unique<qv::TranscriptSink>(fds_[1]);
    screen_.SetSink(sink_.get());
  }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string Written() {
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fds_[0], buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<size_t>(count));
    }
    return text;
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<qv::TranscriptSink> sink_;
  qv::TextScreen screen_;
};

TEST_F(TranscriptTest, RowIsWrittenWhenALineEndLeavesIt) {
  screen_.WriteText("Copying  ");
  EXPECT_EQ(Written(), "");
  screen_.SetCursor(1, 70);  // the total bar's place: redrawn, never a line
  screen_.WriteText(" 50 %");
  screen_.SetCursor(1, 10);
  screen_.WriteText("►│▓");
  screen_.SetCursor(1, 20);
  screen_.NewLine();
  EXPECT_EQ(Written(), "Copying  ►│▓" + std::string(57, ' ') + " 50 %\n");
}

TEST_F(TranscriptTest, WrappedAndScrolledLinesAreEachWritten) {
  screen_.SetCursor(25, 1);
  screen_.WriteText(std::string(80, 'a'));  // fills row 25; no line end yet
  EXPECT_EQ(Written(), "");
  screen_.WriteText("b");  // the wrap is the line end, and scrolls
  screen_.NewLine();
  EXPECT_EQ(Written(), std::string(80, 'a') + "\nb\n");
}

TEST_F(TranscriptTest, WaitWritesTheRowWithTheOutputPosition) {
  screen_.WriteText("first");
  screen_.NewLine();
  screen_.WriteText("Overwrite (y/n)? ");
  sink_->BeforeKeyWait(screen_);
  EXPECT_EQ(Written(), "first\nOverwrite (y/n)?\n");
  // The end does not repeat a row the wait already showed as it stands.
  sink_->Finish(screen_);
  EXPECT_EQ(Written(), "");
}

TEST_F(TranscriptTest, EndWritesAnUnfinishedLastRow) {
  screen_.WriteText("no line end");
  sink_->Finish(screen_);
  EXPECT_EQ(Written(), "no line end\n");
}

TEST_F(TranscriptTest, WindowIsWrittenWholeAtEveryWait) {
  screen_.WriteText("before");
  screen_.NewLine();
  sink_->EnterWindow(screen_);
  screen_.ClearScreen();
  screen_.WriteText("┌title┐");
  screen_.SetCursor(7, 1);
  screen_.WriteText("file");
  screen_.NewLine();  // inside the window a line end writes nothing
  EXPECT_EQ(Written(), "before\n");
  sink_->BeforeKeyWait(screen_);
  std::string expected = "┌title┐\n\n\n\n\n\nfile\n";
  for (int row = 8; row <= 25; ++row) expected += "\n";
  EXPECT_EQ(Written(), expected);
  sink_->LeaveWindow(screen_);
  screen_.SetCursor(2, 1);
  screen_.WriteText("after");
  screen_.NewLine();
  EXPECT_EQ(Written(), "after\n");
}

TEST_F(TranscriptTest, BellWritesNothing) {
  sink_->Bell();
  EXPECT_EQ(Written(), "");
}

// A signal that ends the run while the total bar is being drawn on the top
// row still leaves the line of the file being copied as the last line.
TEST_F(TranscriptTest, ASignalDuringTheBarWritesTheFileLine) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qv::CatchEndingSignals();
    screen_.SetCursor(5, 1);
    screen_.WriteText("C:\\SRC\\BIG.DAT -> D:\\BIG.DAT   40%");
    screen_.SetCursor(1, 10);
    screen_.WriteText("\xe2\x96\x93\xe2\x96\x93 40 %");
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(Written(), "C:\\SRC\\BIG.DAT -> D:\\BIG.DAT   40%\n");
}

// A log names a file whole, however the screen shortened its line: its
// two paths as the program knows them, then its result; a signal in the
// middle of the copy writes the same line with the percentage.
class LogTest : public TranscriptTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0);
    sink_ = std::make_unique<qv::TranscriptSink>(fds_[1], qv::GlyphTable::Utf8(), true);
    screen_.SetSink(sink_.get());
  }
  // A file's line as the copy loop shows it, shortened, on row 5.
  void ShowLine(const std::string& paths) {
    screen_.SetCursor(5, 1);
    screen_.WriteText("C:\\...\\\u65e5...jpg -> D:\\\u65e5...jpg");
    screen_.SetCursor(5, 40);
    screen_.WriteText("  40%");
    sink_->FileLine(screen_, 5, paths, 40);
  }

  const std::string paths_ =
      "C:\\PHOTOS\\\u65e5\u672c\u8a9e\u306e\u5199\u771f \xff.jpg -> "
      "D:\\\u65e5\u672c\u8a9e\u306e\u5199\u771f \xff.jpg";
};

TEST_F(LogTest, AFileLineNamesBothPathsWhole) {
  ShowLine(paths_);
  screen_.SetCursor(5, 40);
  screen_.WriteText("Copied");
  screen_.NewLine();
  screen_.WriteText("next line");
  screen_.NewLine();
  EXPECT_EQ(Written(), paths_ + " Copied\nnext line\n");
}

// A question written over the file's line while its file is copied is
// written as the question.
TEST_F(LogTest, AQuestionOverTheLineIsItself) {
  ShowLine(paths_);
  screen_.SetCursor(5, 1);
  screen_.WriteText("x.jpg exists! (R)eplace" + std::string(40, ' '));
  screen_.SetCursor(5, 24);
  sink_->BeforeKeyWait(screen_);
  EXPECT_EQ(Written(), "x.jpg exists! (R)eplace\n");
}

// A name may hold control characters (a line end, an escape sequence): in a
// log, which `tee` also shows on a terminal, and on standard error each one is
// a "?", so that a file keeps one line and no name can drive the terminal.
// Other bytes, valid UTF-8 or not, stay as they are.
TEST_F(LogTest, ControlCharactersOfANameAreQuestionMarks) {
  int messages[2] = {-1, -1};
  ASSERT_EQ(pipe2(messages, O_CLOEXEC | O_NONBLOCK), 0);
  sink_->CopyMessagesTo(messages[1]);
  const std::string name = "a\x1b]0;title\x07\n\tb\x7f\u009b2J \xff\u00e9.txt";
  const std::string shown = "a?]0;title???b??2J \xff\u00e9.txt";
  ShowLine("C:\\" + name + " -> D:\\" + name);
  screen_.SetCursor(5, 40);
  screen_.WriteText("Copied");
  screen_.NewLine();
  sink_->MessageLine("qv : " + name + "\\  is a link to a folder: not copied");
  EXPECT_EQ(Written(), "C:\\" + shown + " -> D:\\" + shown + " Copied\n");
  char buffer[256];
  const ssize_t count = read(messages[0], buffer, sizeof buffer);
  close(messages[0]);
  close(messages[1]);
  ASSERT_GT(count, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)),
            "qv : " + shown + "\\  is a link to a folder: not copied\n");
}

TEST_F(LogTest, ASignalWritesTheWholeLine) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qv::CatchEndingSignals();
    ShowLine(paths_);
    screen_.SetCursor(5, 40);
    screen_.WriteText("  41%");
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(Written(), paths_ + " 41%\n");
}

}  // namespace
