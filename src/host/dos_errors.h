// DOS error numbers, as the "Runtime error" line and the exit code carry them, the mapping of
// host errors onto them, and the words that say what each means.
#pragma once

#include <string_view>

namespace brdshufl::host {

inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kHardwareFailure = 162;
inline constexpr int kHeapOverflow = 203;

// What the failed call was doing; a failed write that the host does not explain otherwise is a
// write error (101), not a device error.
enum class IoKind { kOpen, kRead, kWrite, kOther };

// The DOS error number for host error `err` (an errno value) met while doing `kind`.
int DosErrorFromErrno(int err, IoKind kind);

// What error number `code` means, in fixed lower-case English words, as a "Runtime error"
// line gives it after its location: "permission denied" for 5, "read past the end of the file"
// for 100. A number the program never reports gives "input/output error".
std::string_view DosErrorReason(int code);

}  // namespace brdshufl::host
