/*
 * Checks the errno mapping and the reason table against each other and against fixed values. A
 * parameterized test covers errno values with a number of their own, a second test covers the
 * fallback that depends on the kind of call, and a third walks a range of errno values through
 * both functions to find numbers without words.
 */
#include "host/dos_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace brdshufl::host {
namespace {

struct ErrnoCase {
  int err;
  int dos;
};

class DosErrorsTest : public ::testing::TestWithParam<ErrnoCase> {};

// The host errors with a DOS number of their own map to it whatever the call was doing.
TEST_P(DosErrorsTest, MapsHostError) {
  const ErrnoCase& c = GetParam();
  // Trying all four kinds shows that a listed errno does not fall through to the default, where
  // the kind would change the result.
  for (const IoKind kind : {IoKind::kOpen, IoKind::kRead, IoKind::kWrite, IoKind::kOther}) {
    EXPECT_EQ(DosErrorFromErrno(c.err, kind), c.dos)
        << std::strerror(c.err) << ", kind " << static_cast<int>(kind);
  }
}

// The expected numbers are literals, so a changed constant in the header fails here instead of
// passing unnoticed.
INSTANTIATE_TEST_SUITE_P(Cases, DosErrorsTest,
                         ::testing::Values(ErrnoCase{ENOENT, 2}, ErrnoCase{ENOTDIR, 3},
                                           ErrnoCase{EMFILE, 4}, ErrnoCase{ENFILE, 4},
                                           ErrnoCase{EACCES, 5}, ErrnoCase{EPERM, 5},
                                           ErrnoCase{EROFS, 5}, ErrnoCase{EISDIR, 5},
                                           ErrnoCase{ETXTBSY, 5}, ErrnoCase{ENOSPC, 101},
                                           ErrnoCase{EDQUOT, 101}, ErrnoCase{EFBIG, 101},
                                           ErrnoCase{EBADF, 103}, ErrnoCase{EIO, 162}));

TEST(DosErrorsFallbackTest, UnexplainedErrorIsWriteErrorWhileWritingElseDeviceError) {
  // None of these has a case in the switch; giving one its own case means choosing another example
  // here.
  for (const int err : {EPROTO, ENOLINK, EOVERFLOW}) {
    EXPECT_EQ(DosErrorFromErrno(err, IoKind::kWrite), kDiskWriteError) << std::strerror(err);
    EXPECT_EQ(DosErrorFromErrno(err, IoKind::kRead), kHardwareFailure) << std::strerror(err);
    EXPECT_EQ(DosErrorFromErrno(err, IoKind::kOpen), kHardwareFailure) << std::strerror(err);
    EXPECT_EQ(DosErrorFromErrno(err, IoKind::kOther), kHardwareFailure) << std::strerror(err);
  }
}

// Every number a host error can map to has words of its own in the "Runtime error" line.
TEST(DosErrorsReasonTest, EveryMappedNumberHasItsOwnWords) {
  // -1 is in no table row, so this yields the general words without repeating their text.
  const std::string_view fallback = DosErrorReason(-1);
  // Values that name no host error are harmless here, since they take the default branch and still
  // give a number that has words.
  for (int err = 1; err < 134; ++err) {
    for (const IoKind kind : {IoKind::kOpen, IoKind::kRead, IoKind::kWrite, IoKind::kOther}) {
      const int code = DosErrorFromErrno(err, kind);
      EXPECT_NE(DosErrorReason(code), fallback) << "error " << code << " from " << err;
    }
  }
  // The errno mapping does not return these two, so the loop above cannot reach them.
  for (const int code : {kReadPastEnd, kHeapOverflow}) {
    EXPECT_NE(DosErrorReason(code), fallback) << code;
  }
  EXPECT_EQ(DosErrorReason(kAccessDenied), "permission denied");
  EXPECT_EQ(DosErrorReason(kReadPastEnd), "read past the end of the file");
}

}  // namespace
}  // namespace brdshufl::host
