#pragma once
// A run started in C:\work, with D: as the usual target: the setting most
// copy tests share.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/qv_run.h"

namespace qvtest {

class WorkFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src = qv.Drive('C') / "work";
    dst = qv.Drive('D');
    std::filesystem::create_directories(src);
    qv.SetWorkingDirectory(src);
  }
  QvRun qv;
  std::filesystem::path src, dst;
};

}  // namespace qvtest
