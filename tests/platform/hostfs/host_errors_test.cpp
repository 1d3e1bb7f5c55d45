/*
 * Checks the table that turns a host errno into the DOS error number a program sees; several host
 * errors share one number, and both EINVAL and 0 give 75.
 */
#include "platform/hostfs/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fs/dos_error.h"

namespace qv {
namespace {

TEST(ErrorNumberFor, HostErrorsByWhatTheyMeanToAUser) {
  const struct {
    int hostErrno;
    int number;
  } cases[] = {
      {ENOENT, 53},       {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70},     {EROFS, 70},
      {ENOSPC, 61},       {EDQUOT, 61},  {EFBIG, 61},  {EMFILE, 67},    {ENFILE, 67},
      {EIO, 72},          {ENOMEM, 7},   {ENODEV, 68}, {ENXIO, 68},     {ENOMEDIUM, 71},
      {ENAMETOOLONG, 64}, {EILSEQ, 64},  {EEXIST, 58}, {ENOTEMPTY, 58}, {EXDEV, 74},
      {EBUSY, 75},        {EINVAL, 75},  {0, 75},
  };
  // The errno is printed on a failure because the expected number alone would not tell which of
  // several rows, such as the four for 70, went wrong.
  for (const auto& c : cases) EXPECT_EQ(ErrorNumberFor(c.hostErrno), c.number) << c.hostErrno;
}

}  // namespace
}  // namespace qv
