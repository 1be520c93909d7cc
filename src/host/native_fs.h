// The host system's own file calls, on which the file layer's portable code rests: one
// implementation per system (native_fs_posix.cpp, native_fs_windows.cpp). Paths are absolute
// host paths with "/" as the separator, in UTF-8; every failure is an errno value (a Windows
// error code is turned into the errno value that means the same), 0 meaning success.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brdshufl::host::native {

// What the host tells of an entry.
struct Status {
  uint64_t Size = 0;
  uint32_t Mode = 0;  // permission bits (07777); on Windows 0444 or 0666 by the read-only flag
  uint32_t Uid = 0;
  uint32_t Gid = 0;
  int64_t MtimeSeconds = 0;
  int64_t MtimeNanoseconds = 0;
  int64_t CtimeSeconds = 0;
  int64_t CtimeNanoseconds = 0;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Links = 0;
  uint64_t Blocks = 0;  // 512-byte blocks in use
  bool Directory = false;
  bool Link = false;        // a symbolic link (only when asked without following links)
  uint32_t Attributes = 0;  // Windows: the file attributes; 0 elsewhere
  uint64_t Created = 0;     // Windows: the creation time (a FILETIME); 0 elsewhere
};

enum class Follow { kLinks, kNoLinks };

// Fills `out` for the entry `path` names. Returns 0 or the errno value.
int StatPath(const std::string& path, Follow follow, Status& out);
// Fills `out` for the open file `fd`. Returns 0 or the errno value.
int StatFile(int fd, Status& out);

// The length of the root at the start of the absolute path `path` ("/"; on Windows "C:/" or
// "//server/share/"); 0 for a relative path.
size_t RootLength(std::string_view path);
// Whether a drive letter names a directory of the host by itself, without a DOSDRIVE_X
// variable (Windows).
bool DrivesAreNative();
// `path` with the host's other separator ("\\" on Windows) turned into "/".
std::string HostSeparators(std::string path);
// `path`, relative to the drive or the root of the absolute directory `start_dir`, made
// absolute: "/QBBS" is "C:/QBBS" on Windows when `start_dir` is on drive C.
std::string RootedOn(std::string_view path, std::string_view start_dir);

// The absolute path of the existing `path` with every symbolic link on the way followed and no
// "." or "..". Returns 0 or the errno value.
int RealPath(const std::string& path, std::string& out);

// How OpenFile opens.
enum class Open { kRead, kReadWrite, kAppend, kCreateTruncate, kCreateNew };

// Opens `path` as `how` says; a created file gets the permission bits `mode` (on Windows: the
// read-only flag when `mode` lets nobody write). Returns the descriptor, or -1 with `err` set.
int OpenFile(const std::string& path, Open how, uint32_t mode, int& err);
// Closes `fd`. Returns 0 or the errno value.
int CloseFile(int fd);

// Reads up to `bytes.size()` bytes at `offset`, or at the current position when `offset` is
// negative. Sets `done`; 0 bytes at the end of the file. Returns 0 or the errno value.
int ReadFile(int fd, int64_t offset, std::span<uint8_t> bytes, size_t& done);
// Writes up to `bytes.size()` bytes at `offset`, or at the current position (the end, for a
// file opened for appending) when `offset` is negative. Sets `done`. Returns 0 or the errno.
int WriteFile(int fd, int64_t offset, std::span<const uint8_t> bytes, size_t& done);

// Cuts the file `fd` off after its first `size` bytes. Returns 0 or the errno value.
int TruncateFile(int fd, uint64_t size);

// Writes the file's data to disk and waits for it. Returns 0 or the errno value.
int FlushFile(int fd);
// Opens the file `path` as the host needs to flush it, and flushes it. Returns 0 or the errno.
int FlushPath(const std::string& path);
// Starts the file's data on its way to disk without waiting, where the host can.
void StartFlush(int fd);
// Flushes the entries of directory `path`. Returns 0 or the errno value; a file system that
// cannot flush a directory is no failure.
int FlushDirectory(const std::string& path);

// Whether the effective user may read (`read`), write (`write`) and enter or search
// (`search`) the entry `path`. Returns 0 or the errno value of the reason why not.
int CheckAccess(const std::string& path, bool read, bool write, bool search);

// Whether the real user may enter the directory `path` (access(X_OK)). Returns 0 or the errno.
int SearchAccess(const std::string& path);

// Gives `fd` the permission bits `mode` and, where the process may set them, the owner `uid`
// and group `gid` of `keep` (nullptr: the permission bits only); on Windows the attributes and
// the creation time of `keep`; where the host tells them, only those that differ are set.
// Returns 0 or the errno value of a failure to set the permission bits.
int SetFileMode(int fd, uint32_t mode, const Status* keep);
// The same for the entry `path`, and its modification time. Returns 0 or the errno value.
int SetPathInfo(const std::string& path, uint32_t mode, uint32_t uid, uint32_t gid,
                int64_t mtime_seconds, int64_t mtime_nanoseconds);
// The same for the open file `fd`: nothing is looked up by name. Returns 0 or the errno value.
int SetFileInfo(int fd, uint32_t mode, uint32_t uid, uint32_t gid, int64_t mtime_seconds,
                int64_t mtime_nanoseconds);
// The permission bits a new file of mode 0666 gets (the umask applied).
uint32_t NewFileMode();

// Renames `from` to `to`, replacing a file `to` in one step, through to the disk where the
// host lets the caller ask for it. Returns 0 or the errno value.
int RenameReplacing(const std::string& from, const std::string& to);
// Removes the file `path`. Returns 0 or the errno value.
int RemoveFile(const std::string& path);
// Removes the empty directory `path`. Returns 0 or the errno value.
int RemoveDirectory(const std::string& path);
// Creates the directory `path`, for the effective user alone where the host has modes.
int MakeDirectory(const std::string& path);
// Makes `link` a second name of the file `target`. Returns 0 or the errno value.
int HardLink(const std::string& target, const std::string& link);

// What a directory's listing tells of an entry without looking the entry up.
enum class EntryKind : uint8_t { kUnknown, kLink, kNotLink };

// The names in the directory `path`, without "." and "..", and, given `kinds`, what the listing
// tells of each, in the same order (kUnknown where it tells nothing). Returns 0 or the errno
// value.
int ListDirectory(const std::string& path, std::vector<std::string>& names,
                  std::vector<EntryKind>* kinds = nullptr);

// Makes `path` the current directory. Returns 0 or the errno value.
int ChangeDirectory(const std::string& path);
// The current directory. Returns 0 or the errno value.
int CurrentDirectory(std::string& out);

// The room left on the file system of `path` for the effective user. Returns 0 or the errno.
struct Space {
  uint64_t Bytes = 0;
  uint64_t Inodes = 0;
  uint64_t BlockSize = 0;
};
int SpaceOf(const std::string& path, Space& out);

// The time now, in seconds and nanoseconds since 1970, as the file system's times count it.
void WallClock(int64_t& seconds, int64_t& nanoseconds);

}  // namespace brdshufl::host::native
