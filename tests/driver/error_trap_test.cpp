// The error numbers, their messages and the failures that have no number of
// their own.

#include "driver/error_trap.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/fs/dos_error.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

TEST(ErrorText, EveryNumberWithAMessageAndTheRest) {
  const struct {
    int number;
    const char* text;
  } cases[] = {
      {6, "Overflow"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {15, "String too long"},
      {51, "Critical run-time error"},
      {53, "File not found"},
      {58, "File already exists"},
      {61, "Disk full"},
      {64, "Bad file name"},
      {67, "Too many open files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk error"},
      {76, "Path not found"},
      {111, "Impossible error"},
      {201, "Out of stack space"},
      // Numbers the file services raise without a message of their own.
      {57, "Unexpected error"},
      {74, "Unexpected error"},
      {75, "Unexpected error"},
      {241, "Unexpected error"},
      {0, "Unexpected error"},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::ErrorText(c.number), c.text) << c.number;
}

// A failure of memory or of a text's size, wherever it strikes, is trapped
// like any numbered error: message, number, exit code.
TEST(ErrorTrap, MemoryAndTextLimitsGetTheirNumbers) {
  const struct {
    std::function<void()> fail;
    const char* shown;
    int code;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "qv : Out of memory 7", 7},
      {[] { throw std::length_error("too long"); }, "qv : Out of string space 14", 14},
      {[] { throw qv::DosError(qv::err::kDiskError); }, "qv : Disk error 72", 72},
  };
  for (const auto& c : cases) {
    QvRun qv;
    qv.process.beforeGetEnv = [&](const std::string& name) {
      if (name == "QV_OPT") c.fail();
    };
    EXPECT_EQ(qv.Run({"*.*", "c:\\"}), c.code) << c.shown;
    EXPECT_NE(qv.FindRow(c.shown), 0) << c.shown << "\n" << qv.Text();
  }
}

}  // namespace
}  // namespace qvtest
