/*
 * Carries out the file operations on Win32 calls and translates Windows error codes to errno
 * values, and from there to DOS errors. Paths are widened on the way in and come back with forward
 * slashes. OpenFile wraps a Win32 handle in a C runtime descriptor, and the calls that take a
 * descriptor get the handle back from it; calls that take a path open a handle just for their own
 * duration. Modes are mapped to the read-only attribute, and owners are ignored. The last error
 * must be read before another Win32 call replaces it.
 */
#include <windows.h>
// The file layer's names, not the macros of windows.h.
#undef RemoveDirectory
// After windows.h:
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "host/disk.h"
#include "host/native_fs.h"
#include "host/text_windows.h"
#include "host/windows_errors.h"

namespace brdshufl::host {
namespace {

// Not in every version of the mingw-w64 headers.
constexpr DWORD kDiskQuotaExceeded = 1295;

struct ErrorMatch {
  DWORD code;
  int err;
};

// A missing last component (ENOENT) is kept apart from a bad or missing path leading to it
// (ENOTDIR). Sharing and lock conflicts become EACCES, like refused rights. Each code has one row,
// so the order does not matter.
constexpr ErrorMatch kErrorMatches[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOTDIR},
    {ERROR_INVALID_DRIVE, ENOTDIR},
    {ERROR_INVALID_NAME, ENOTDIR},
    {ERROR_BAD_PATHNAME, ENOTDIR},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_BAD_NETPATH, ENOTDIR},
    {ERROR_BAD_NET_NAME, ENOTDIR},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_CURRENT_DIRECTORY, EBUSY},
    {ERROR_BUSY, EBUSY},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_DISK_FULL, ENOSPC},
    {kDiskQuotaExceeded, ENOSPC},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_READY, ENXIO},
    {ERROR_BAD_UNIT, ENXIO},
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_CRC, EIO},
    {ERROR_SEEK, EIO},
    {ERROR_SECTOR_NOT_FOUND, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_IO_DEVICE, EIO},
    {ERROR_NETNAME_DELETED, EIO},
    {ERROR_UNEXP_NET_ERR, EIO},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
};

}  // namespace

// A code without a row becomes EINVAL, and so does 0, so a failed call is never reported as
// success.
int ErrnoFromWindowsError(unsigned long code) {
  for (const ErrorMatch& match : kErrorMatches) {
    if (match.code == code) return match.err;
  }
  return EINVAL;
}

int DosErrorFromWindowsError(unsigned long code, IoKind kind) {
  return DosErrorFromErrno(ErrnoFromWindowsError(code), kind);
}

bool LinkMayBeRefused(uint32_t /*owner*/) { return false; }

// True only when the volume was found, its flags were read and the hard link flag is missing. If
// either query fails the answer is false, so an unknown volume counts as one that may have links.
bool LinksUnsupported(const std::string& dir) {
  wchar_t volume[MAX_PATH + 1] = {};
  DWORD flags = 0;
  return ::GetVolumePathNameW(WidePath(dir).c_str(), volume, MAX_PATH + 1) &&
         ::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_SUPPORTS_HARD_LINKS) == 0;
}

}  // namespace brdshufl::host

namespace brdshufl::host::native {
namespace {

// Seconds from 1601, where a FILETIME counts from, to 1970.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;
// A FILETIME tick is 100 nanoseconds.
constexpr uint64_t kTicksPerSecond = 10'000'000;
// Attributes that a replacement carries over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Lets other handles read, write, rename and delete the file while it is open here.
// RenameReplacing depends on the delete sharing to move an open file aside.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int LastError() { return ErrnoFromWindowsError(::GetLastError()); }

int Result(BOOL ok) { return ok ? 0 : LastError(); }

// The high half is widened before the shift, as a 32-bit value cannot be shifted by 32.
uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Division truncates towards zero, so a time before 1970 may leave a negative remainder, which is
// borrowed from the seconds. One tick before 1970 gives 0 s and -100 ns, corrected to -1 s and
// 999,999,900 ns.
void UnixTime(uint64_t ticks, int64_t& seconds, int64_t& nanoseconds) {
  const int64_t since = static_cast<int64_t>(ticks) - static_cast<int64_t>(kUnixEpochTicks);
  seconds = since / static_cast<int64_t>(kTicksPerSecond);
  nanoseconds = since % static_cast<int64_t>(kTicksPerSecond) * 100;
  if (nanoseconds < 0) {
    seconds -= 1;
    nanoseconds += 1'000'000'000;
  }
}

// The reverse of UnixTime. Whatever is below one tick is dropped: 250 ns becomes 2 ticks, or 200
// ns.
LARGE_INTEGER FileTimeOf(int64_t seconds, int64_t nanoseconds) {
  LARGE_INTEGER time{};
  time.QuadPart = seconds * static_cast<int64_t>(kTicksPerSecond) + nanoseconds / 100 +
                  static_cast<int64_t>(kUnixEpochTicks);
  return time;
}

// An owned HANDLE for the calls that need one only for a moment.
class ScopedHandle {
 public:
  // Takes ownership, so a handle that belongs to a descriptor must not be put in here.
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    // In `return LastError();` the error is read before this destructor runs, so closing cannot
    // disturb it.
    if (valid()) ::CloseHandle(handle_);
  }
  // A copy would close the same handle twice.
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  // CreateFileW and ReOpenFile report failure with INVALID_HANDLE_VALUE, not with null.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Opens the entry `path` (a directory too) with `access`, without following a link when
// `follow` says so.
HANDLE OpenEntry(const std::string& path, DWORD access, Follow follow = Follow::kLinks) {
  // CreateFileW opens a directory only with this flag.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (follow == Follow::kNoLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return ::CreateFileW(WidePath(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

// `follow` must be the value the handle was opened with: it does not affect the query, only
// whether a reparse point is reported as a link.
int FillFromHandle(HANDLE handle, Follow follow, Status& out) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return LastError();
  // Fields that Windows has no value for, such as the owner, go back to their initial state
  // instead of keeping an earlier result.
  out = Status{};
  out.Size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.Directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Any reparse point counts, so a junction is a link here as well as a symbolic link.
  out.Link =
      follow == Follow::kNoLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // A read-only file gives 0444, another file 0666 and a directory 0777. The read-only attribute
  // is passed over on directories because it does not stop Windows from creating files in them.
  out.Mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 && !out.Directory ? 0444 : 0666;
  if (out.Directory) out.Mode |= 0111;
  out.Attributes = info.dwFileAttributes;
  out.Created = Ticks(info.ftCreationTime);
  UnixTime(Ticks(info.ftLastWriteTime), out.MtimeSeconds, out.MtimeNanoseconds);
  // Windows has no change time; the last write stands in for it.
  out.CtimeSeconds = out.MtimeSeconds;
  out.CtimeNanoseconds = out.MtimeNanoseconds;
  out.Device = info.dwVolumeSerialNumber;
  out.Inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out.Links = info.nNumberOfLinks;
  // Derived from the length in units of 512 bytes, rounded up, not from the space allocated: 513
  // bytes give 2.
  out.Blocks = (out.Size + 511) / 512;
  return 0;
}

// The descriptor keeps ownership of the handle, so callers here must not close it.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Splits the offset over two 32-bit fields: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// The length of one call's transfer: a DWORD's worth at most.
DWORD Chunk(size_t size) { return static_cast<DWORD>(std::min<size_t>(size, 1U << 30)); }

// Sets the basic information of the open entry `handle`; a zero time is left as it is.
int SetBasicInfo(HANDLE handle, LARGE_INTEGER created, LARGE_INTEGER written, DWORD attributes) {
  // The access and change times stay zero and so are left unchanged.
  FILE_BASIC_INFO basic{};
  basic.CreationTime = created;
  basic.LastWriteTime = written;
  // Windows takes attributes of 0 as "leave them alone"; FILE_ATTRIBUTE_NORMAL is what clears them
  // all.
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return Result(::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic));
}

}  // namespace

// Asking only for the attributes lets this work on files whose contents the user may not read.
int StatPath(const std::string& path, Follow follow, Status& out) {
  const ScopedHandle handle(OpenEntry(path, FILE_READ_ATTRIBUTES, follow));
  if (!handle.valid()) return LastError();
  return FillFromHandle(handle.get(), follow, out);
}

// The descriptor already stands for an opened file, so Link is reported as false.
int StatFile(int fd, Status& out) { return FillFromHandle(HandleOf(fd), Follow::kLinks, out); }

// Expects forward slashes. "C:/dos" gives 3 and "//srv/pub/x" gives 10, both counting the slash
// that ends the root. "C:dos" gives 0, as does "//srv/pub", which has no slash after the share.
size_t RootLength(std::string_view path) {
  const bool letter = path.size() >= 3 &&
                      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (letter && path[1] == ':' && path[2] == '/') return 3;
  if (path.size() < 3 || path[0] != '/' || path[1] != '/') return 0;
  // A network share: //server/share/
  const size_t server_end = path.find('/', 2);
  if (server_end == std::string_view::npos) return 0;
  const size_t share_end = path.find('/', server_end + 1);
  return share_end == std::string_view::npos ? 0 : share_end + 1;
}

bool DrivesAreNative() { return true; }

// No Windows file name can contain a backslash, so each one is a separator.
std::string HostSeparators(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// Puts a path that starts with a slash on the drive or share of `start_dir`. The root loses its
// own final slash because `path` brings one: "/tmp" with "C:/work" gives "C:/tmp", with
// "//srv/pub/a" it gives "//srv/pub/tmp". A `start_dir` without a root leaves the path unchanged.
std::string RootedOn(std::string_view path, std::string_view start_dir) {
  std::string root(start_dir.substr(0, RootLength(start_dir)));
  if (!root.empty()) root.pop_back();
  return root + std::string(path);
}

int RealPath(const std::string& path, std::string& out) {
  const std::wstring wide = WidePath(path);
  // GetFullPathNameW works on the text alone, so existence is checked separately. Links are not
  // resolved, unlike with realpath.
  if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return LastError();
  // Called without a buffer, it returns the size including the final null; the second call returns
  // the length without it. For "C:\a" these are 5 and 4, so a length that reaches `size` means the
  // path did not fit.
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return LastError();
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return LastError();
  full.resize(length);
  out = HostSeparators(Utf8(full));
  // A final slash goes unless it belongs to the root: "C:/a/" becomes "C:/a", while "C:/" stays.
  if (out.size() > RootLength(out) && out.back() == '/') out.pop_back();
  return 0;
}

// Opens through CreateFileW so that the sharing mode and exact access rights can be chosen, then
// wraps the handle in a descriptor. `err` is set on each way out.
int OpenFile(const std::string& path, Open how, uint32_t mode, int& err) {
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  int crt_flags = _O_BINARY;
  switch (how) {
    case Open::kRead:
      access = GENERIC_READ;
      crt_flags |= _O_RDONLY;
      break;
    case Open::kReadWrite:
      break;
    case Open::kAppend:
      // With FILE_APPEND_DATA but without FILE_WRITE_DATA, Windows puts every write at the end of
      // the file, wherever the position is.
      access = FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
      crt_flags |= _O_APPEND | _O_WRONLY;
      break;
    case Open::kCreateTruncate:
      disposition = CREATE_ALWAYS;
      break;
    case Open::kCreateNew:
      disposition = CREATE_NEW;
      break;
  }
  // Only the write bits of `mode` count, and only when a file may be created: 0444 has none and
  // gives a read-only file, 0644 a normal one. The handle that creates a read-only file can still
  // write to it.
  const DWORD attributes = (mode & 0222) == 0 && disposition != OPEN_EXISTING
                               ? FILE_ATTRIBUTE_READONLY
                               : FILE_ATTRIBUTE_NORMAL;
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), access, kShareAll, nullptr,
                                      disposition, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    err = LastError();
    return -1;
  }
  // From here on the descriptor owns the handle, and CloseFile closes both. If this fails the
  // handle is still ours and must be closed here.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), crt_flags);
  if (fd < 0) {
    ::CloseHandle(handle);
    err = EMFILE;
    return -1;
  }
  err = 0;
  return fd;
}

// _close reports through errno, not through the Windows last error, so Result does not fit here.
int CloseFile(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

// A negative offset passes no OVERLAPPED and reads at the file's position. With an offset, the
// position moves as well, unlike with pread, so the two styles should not be mixed on one
// descriptor. A single call transfers 1 GiB at most; callers go by `done`.
int ReadFile(int fd, int64_t offset, std::span<uint8_t> bytes, size_t& done) {
  DWORD n = 0;
  OVERLAPPED at = At(static_cast<uint64_t>(offset));
  const BOOL ok =
      ::ReadFile(HandleOf(fd), bytes.data(), Chunk(bytes.size()), &n, offset < 0 ? nullptr : &at);
  done = n;
  // A read at an offset past the end fails with ERROR_HANDLE_EOF. It is turned into success with
  // `done` at 0, the usual sign for end of file.
  if (ok || ::GetLastError() == ERROR_HANDLE_EOF) return 0;
  return LastError();
}

// Uses offsets and the 1 GiB limit as ReadFile does, so a 3 GiB span needs at least three calls.
int WriteFile(int fd, int64_t offset, std::span<const uint8_t> bytes, size_t& done) {
  DWORD n = 0;
  OVERLAPPED at = At(static_cast<uint64_t>(offset));
  const BOOL ok =
      ::WriteFile(HandleOf(fd), bytes.data(), Chunk(bytes.size()), &n, offset < 0 ? nullptr : &at);
  done = n;
  return ok ? 0 : LastError();
}

// Sets the end directly, without moving the file's position as SetEndOfFile would require.
int TruncateFile(int fd, uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return Result(::SetFileInformationByHandle(HandleOf(fd), FileEndOfFileInfo, &end, sizeof end));
}

int FlushFile(int fd) { return Result(::FlushFileBuffers(HandleOf(fd))); }

int FlushPath(const std::string& path) {
  // FlushFileBuffers requires a handle with write access, so a file the user may not write fails
  // at this open.
  const ScopedHandle handle(OpenEntry(path, GENERIC_WRITE));
  if (!handle.valid()) return LastError();
  return Result(::FlushFileBuffers(handle.get()));
}

void StartFlush(int /*fd*/) {}

int FlushDirectory(const std::string& path) {
  const ScopedHandle handle(OpenEntry(path, GENERIC_READ | GENERIC_WRITE));
  if (!handle.valid()) {
    const DWORD code = ::GetLastError();
    // A directory this user may not open for writing is one the run changed nothing in.
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
               ? ErrnoFromWindowsError(code)
               : 0;
  }
  // NTFS and ReFS flush a directory's entries through a handle opened with backup semantics.
  // FAT, exFAT and network shares cannot: there the renames were written through, and what the
  // directory holds is as safe as the file system keeps it.
  wchar_t file_system[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationByHandleW(handle.get(), nullptr, 0, nullptr, nullptr, nullptr,
                                       file_system, MAX_PATH + 1)) {
    return 0;
  }
  const std::wstring_view name = file_system;
  // Stopping here keeps a flush that the file system cannot do from being reported as an error.
  if (name != L"NTFS" && name != L"ReFS") return 0;
  if (::FlushFileBuffers(handle.get())) return 0;
  const DWORD code = ::GetLastError();
  // These codes mean that the flush is not offered or not allowed, and count as success. Others,
  // such as ERROR_IO_DEVICE, are real failures and are returned.
  return code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED ||
                 code == ERROR_ACCESS_DENIED
             ? 0
             : ErrnoFromWindowsError(code);
}

// The answer comes from opening the entry and closing it again. FILE_READ_ATTRIBUTES is part of
// each request, so the access is not empty even when all three flags are false.
int CheckAccess(const std::string& path, bool read, bool write, bool search) {
  Status status;
  if (const int err = StatPath(path, Follow::kLinks, status); err != 0) return err;
  if (status.Directory) {
    // Opening the directory for what is asked tells what its access rights allow.
    const DWORD access = (read ? FILE_LIST_DIRECTORY : 0) | (write ? FILE_ADD_FILE : 0) |
                         (search ? FILE_TRAVERSE : 0) | FILE_READ_ATTRIBUTES;
    const ScopedHandle handle(OpenEntry(path, access));
    return handle.valid() ? 0 : LastError();
  }
  // A file with the read-only attribute is not written, as on DOS; an open that asks for what
  // is asked, and writes nothing, tells what the access rights and the other programs allow.
  if (write && (status.Attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
  const DWORD access = (read ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0) |
                       (search ? GENERIC_EXECUTE : 0) | FILE_READ_ATTRIBUTES;
  const ScopedHandle handle(OpenEntry(path, access));
  return handle.valid() ? 0 : LastError();
}

int SearchAccess(const std::string& path) { return CheckAccess(path, false, false, true); }

// With `keep`, its attributes decide, the read-only one included, and `mode` is not used; its
// creation time is carried over too. Without it, only the write bits of `mode` matter and the
// creation time stays. The last write time is left alone in both cases.
int SetFileMode(int fd, uint32_t mode, const Status* keep) {
  DWORD attributes = (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
  LARGE_INTEGER created{};
  if (keep != nullptr) {
    attributes = keep->Attributes & kKeptAttributes;
    created.QuadPart = static_cast<LONGLONG>(keep->Created);
  }
  return SetBasicInfo(HandleOf(fd), created, LARGE_INTEGER{}, attributes);
}

int SetPathInfo(const std::string& path, uint32_t mode, uint32_t /*uid*/, uint32_t /*gid*/,
                int64_t mtime_seconds, int64_t mtime_nanoseconds) {
  const ScopedHandle handle(OpenEntry(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
  if (!handle.valid()) return LastError();
  Status status;
  if (const int err = FillFromHandle(handle.get(), Follow::kLinks, status); err != 0) return err;
  // The other kept attributes, such as hidden and system, survive from the entry itself; read-only
  // is removed so that `mode` alone decides it.
  DWORD attributes =
      status.Attributes & kKeptAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if ((mode & 0222) == 0 && !status.Directory) attributes |= FILE_ATTRIBUTE_READONLY;
  // kKeptAttributes has no directory bit, so it is put back. Otherwise a directory with no other
  // attributes would be set to FILE_ATTRIBUTE_NORMAL.
  if (status.Directory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  return SetBasicInfo(handle.get(), LARGE_INTEGER{}, FileTimeOf(mtime_seconds, mtime_nanoseconds),
                      attributes);
}

int SetFileInfo(int fd, uint32_t mode, uint32_t /*uid*/, uint32_t /*gid*/, int64_t mtime_seconds,
                int64_t mtime_nanoseconds) {
  // The descriptor may be open for reading only: a second handle of the same file may write
  // its attributes.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // The second handle is closed on return; the descriptor's own stays open.
  const ScopedHandle handle(
      ::ReOpenFile(HandleOf(fd), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShare, 0));
  if (!handle.valid()) return LastError();
  Status status;
  if (const int err = FillFromHandle(handle.get(), Follow::kLinks, status); err != 0) return err;
  DWORD attributes =
      status.Attributes & kKeptAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  // OpenFile does not pass FILE_FLAG_BACKUP_SEMANTICS, so its descriptors are not directories and
  // need no special case as in SetPathInfo.
  if ((mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return SetBasicInfo(handle.get(), LARGE_INTEGER{}, FileTimeOf(mtime_seconds, mtime_nanoseconds),
                      attributes);
}

// Windows has no process mask; this is the mode FillFromHandle reports for a writable file.
uint32_t NewFileMode() { return 0666; }

int RenameReplacing(const std::string& from, const std::string& to) {
  // Writing through makes the call return only once the move is on disk. Copying is not allowed
  // for, so a move to another volume fails and is reported as EXDEV.
  constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  const std::wstring wide_from = WidePath(from);
  const std::wstring wide_to = WidePath(to);
  if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), kFlags)) return 0;
  const DWORD code = ::GetLastError();
  // Only this code can mean that the target is open, so only it leads to the detour below.
  if (code != ERROR_ACCESS_DENIED) return ErrnoFromWindowsError(code);
  // Windows renames nothing over a file that is open (a step reads the file it rewrites), but
  // it renames the open file itself, which this program opens with FILE_SHARE_DELETE: the old
  // file steps aside under a name of its own, the new one takes its place, and the old one goes
  // when its last handle closes. Another program's handle without that sharing stops it here.
  const std::string dir = ParentOf(to);
  // The name is in the target's own directory, so stepping aside stays a rename on one volume.
  // Parent "C:/d" and base name "a.txt" give "C:/d/.a.txt.brdshufl-old"; a root such as "C:/"
  // already ends in a slash and gets no second one.
  const std::wstring aside =
      WidePath(dir + (dir.back() == '/' ? "." : "/.") + BaseNameOf(to) + ".brdshufl-old");
  // These flags also replace a file left under the aside name earlier. Until the next move is
  // done, nothing has the name `to`.
  if (!::MoveFileExW(wide_to.c_str(), aside.c_str(), kFlags)) return ErrnoFromWindowsError(code);
  if (!::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    // Kept before the old file is moved back, as that call may replace the last error.
    const int err = LastError();
    ::MoveFileExW(aside.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH);
    return err;
  }
  ::DeleteFileW(aside.c_str());
  // The new file is in place by now, so a failure to delete the old one is not reported.
  return 0;
}

int RemoveFile(const std::string& path) { return Result(::DeleteFileW(WidePath(path).c_str())); }

int RemoveDirectory(const std::string& path) {
  return Result(::RemoveDirectoryW(WidePath(path).c_str()));
}

int MakeDirectory(const std::string& path) {
  // Without security attributes the directory inherits its access rights from its parent.
  return Result(::CreateDirectoryW(WidePath(path).c_str(), nullptr));
}

int HardLink(const std::string& target, const std::string& link) {
  // CreateHardLinkW takes the new name first and the existing file second, the reverse of this
  // function.
  return Result(::CreateHardLinkW(WidePath(link).c_str(), WidePath(target).c_str(), nullptr));
}

int ListDirectory(const std::string& path, std::vector<std::string>& names,
                  std::vector<EntryKind>* kinds) {
  names.clear();
  if (kinds != nullptr) kinds->clear();
  std::wstring pattern = WidePath(path);
  // The search needs "dir\*"; a path that already ends in a backslash, such as a root, must not
  // get another.
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // No match at all is an empty directory, not an error: the root of a drive has no "." or ".."
    // to be found.
    return code == ERROR_FILE_NOT_FOUND ? 0 : ErrnoFromWindowsError(code);
  }
  int err = 0;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8(name));
  } while (::FindNextFileW(search, &found));
  // The loop ends the same way at the last entry and on failure; only the last error tells which,
  // and it must be read before FindClose.
  if (::GetLastError() != ERROR_NO_MORE_FILES) err = LastError();
  ::FindClose(search);
  // Whether an entry is a link is told by looking it up.
  if (kinds != nullptr) kinds->assign(names.size(), EntryKind::kUnknown);
  return err;
}

int ChangeDirectory(const std::string& path) {
  return Result(::SetCurrentDirectoryW(WidePath(path).c_str()));
}

int CurrentDirectory(std::string& out) {
  // Asks for the size first and then fills the buffer, counting the final null as RealPath does.
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return LastError();
  std::wstring dir(size, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(size, dir.data());
  if (length == 0 || length >= size) return LastError();
  dir.resize(length);
  out = HostSeparators(Utf8(dir));
  if (out.size() > RootLength(out) && out.back() == '/') out.pop_back();
  return 0;
}

int SpaceOf(const std::string& path, Space& out) {
  std::wstring dir = WidePath(path);
  // GetDiskFreeSpaceExW needs the final backslash when the path names a network share.
  if (dir.empty() || dir.back() != L'\\') dir += L'\\';
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(dir.c_str(), &available, nullptr, nullptr)) return LastError();
  // This is what the calling user may still use, so a quota can make it less than the free space
  // of the volume.
  out.Bytes = available.QuadPart;
  // Windows file systems have no fixed count of entries.
  out.Inodes = UINT64_MAX;
  // Stands when the path has no root or the cluster query below fails.
  out.BlockSize = 4096;
  DWORD sectors_per_cluster = 0;
  DWORD bytes_per_sector = 0;
  DWORD free_clusters = 0;
  DWORD clusters = 0;
  // GetDiskFreeSpaceW takes the root of a volume, not any directory.
  const std::string root = path.substr(0, RootLength(path));
  if (!root.empty() && ::GetDiskFreeSpaceW(WidePath(root).c_str(), &sectors_per_cluster,
                                           &bytes_per_sector, &free_clusters, &clusters)) {
    // For example, 8 sectors of 512 bytes give 4096.
    out.BlockSize = static_cast<uint64_t>(sectors_per_cluster) * bytes_per_sector;
  }
  return 0;
}

void WallClock(int64_t& seconds, int64_t& nanoseconds) {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // Uses the same conversion as the file times, so both can be compared directly.
  UnixTime(Ticks(now), seconds, nanoseconds);
}

}  // namespace brdshufl::host::native
