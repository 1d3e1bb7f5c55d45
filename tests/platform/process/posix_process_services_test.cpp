/*
 * Checks what a process object built from argc, argv and envp reports about its arguments, program
 * path, environment and user. The tests build it through one helper that lays brace lists out the
 * way main() receives them, so arguments and environment are under the test's control; the user
 * names come from the system's user database.
 */
#include "platform/process/posix_process_services.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace qv {
namespace {

PosixProcessServices Process(std::vector<const char*> argv, std::vector<const char*> envp = {}) {
  envp.push_back(nullptr);
  // Counted before the terminator is added, as main() counts: {"qv", "/v"} gives argc 2 but three
  // pointers.
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  return PosixProcessServices(argc, argv.data(), envp.data());
}

TEST(PosixProcessServices, ArgumentsAreThoseAfterTheProgramName) {
  EXPECT_EQ(Process({"qv", "My Files\\*.txt", "/v"}).Arguments(),
            (std::vector<std::string>{"My Files\\*.txt", "/v"}));
  EXPECT_TRUE(Process({"qv"}).Arguments().empty());
  EXPECT_TRUE(Process({}).Arguments().empty());
}

TEST(PosixProcessServices, ProgramPathIsArgvZeroAsGiven) {
  EXPECT_EQ(Process({"/usr/local/bin/qv", "x"}).ProgramPath(), "/usr/local/bin/qv");
  EXPECT_EQ(Process({"./qv"}).ProgramPath(), "./qv");
  EXPECT_EQ(Process({}).ProgramPath(), "");
  EXPECT_FALSE(Process({"qv"}).WindowsRunning());
}

TEST(PosixProcessServices, ReadsTheEnvironmentItWasGiven) {
  auto process = Process({"qv"}, {"QV_OPT=/V /M", "EMPTY=", "QV_OPTX=wrong", "PATH=/bin"});
  EXPECT_EQ(process.GetEnv("QV_OPT"), "/V /M");
  EXPECT_TRUE(process.HasEnv("EMPTY"));
  EXPECT_EQ(process.GetEnv("EMPTY"), "");
  EXPECT_FALSE(process.HasEnv("QV_OWNER"));
  // GetEnv answers "" for EMPTY and for an absent name alike; only HasEnv tells them apart.
  EXPECT_EQ(process.GetEnv("QV_OWNER"), "");
  // Linux names are case-sensitive, and a prefix is not a name.
  EXPECT_FALSE(process.HasEnv("qv_opt"));
  EXPECT_FALSE(process.HasEnv("QV_"));
}

TEST(PosixProcessServices, UserNameIsTheFullNameBeforeTheFirstComma) {
  struct passwd* entry = getpwuid(getuid());
  if (entry == nullptr) GTEST_SKIP() << "the user has no entry in the user database";
  // Copied before UserName() runs, because a later lookup may overwrite getpwuid's static storage.
  std::string expected = entry->pw_gecos ? entry->pw_gecos : "";
  // Without a comma find gives npos and the whole field stays.
  expected = expected.substr(0, expected.find(','));
  if (expected.empty()) expected = entry->pw_name;
  EXPECT_EQ(Process({"qv"}).UserName(), expected);
  EXPECT_EQ(expected.find(','), std::string::npos);
}

TEST(PosixProcessServices, UnknownUserHasNoName) {
  // No user database holds this id.
  EXPECT_EQ(UserNameOf(static_cast<uid_t>(4000000123u)), "");
}

}  // namespace
}  // namespace qv
