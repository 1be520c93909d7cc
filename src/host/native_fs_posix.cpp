/*
 * Carries out file operations on POSIX calls, taking path strings or raw descriptors. The
 * functions here report failure as an errno value, with 0 for success, and hand results back
 * through reference parameters; OpenFile alone returns a descriptor and puts its error in a
 * parameter. Descriptors opened for the length of one call are closed before it returns, while
 * those from OpenFile belong to the caller until CloseFile. The only state kept between calls is
 * the default file mode and the effective user, each read on first use.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/disk.h"
#include "host/native_fs.h"

namespace brdshufl::host::native {
namespace {

// The mask 07777 keeps the permission, set-user, set-group and sticky bits and drops the file
// type: st_mode 0100644 gives Mode 0644. The type survives as Directory and Link, and Link needs a
// lookup by lstat, since stat describes the target.
void Fill(const struct stat& st, Status& out) {
  out.Size = static_cast<uint64_t>(st.st_size);
  out.Mode = st.st_mode & 07777;
  out.Uid = st.st_uid;
  out.Gid = st.st_gid;
  out.MtimeSeconds = st.st_mtim.tv_sec;
  out.MtimeNanoseconds = st.st_mtim.tv_nsec;
  out.CtimeSeconds = st.st_ctim.tv_sec;
  out.CtimeNanoseconds = st.st_ctim.tv_nsec;
  out.Device = st.st_dev;
  out.Inode = st.st_ino;
  out.Links = st.st_nlink;
  out.Blocks = static_cast<uint64_t>(st.st_blocks);
  out.Directory = S_ISDIR(st.st_mode);
  out.Link = S_ISLNK(st.st_mode);
}

// Wrap the system call directly in this: errno holds its reason only until another call changes
// it.
int Result(int rc) { return rc == 0 ? 0 : errno; }

}  // namespace

// On failure `out` keeps what it held before.
int StatPath(const std::string& path, Follow follow, Status& out) {
  struct stat st {};
  const int rc = follow == Follow::kLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return errno;
  Fill(st, out);
  return 0;
}

int StatFile(int fd, Status& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  Fill(st, out);
  return 0;
}

// "/usr" gives 1; "usr" and an empty path give 0.
size_t RootLength(std::string_view path) { return !path.empty() && path.front() == '/' ? 1 : 0; }

bool DrivesAreNative() { return false; }

std::string HostSeparators(std::string path) { return path; }

std::string RootedOn(std::string_view path, std::string_view /*start_dir*/) {
  return std::string(path);
}

// realpath resolves links and needs the path to exist. A caller's buffer must hold PATH_MAX bytes,
// as the call is not told its size.
int RealPath(const std::string& path, std::string& out) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return errno;
  out = real;
  return 0;
}

// `mode` counts only for the two cases that create, and the process's mask still takes bits from
// it. O_CLOEXEC keeps the descriptor out of programs started by exec.
int OpenFile(const std::string& path, Open how, uint32_t mode, int& err) {
  int flags = O_CLOEXEC;
  switch (how) {
    case Open::kRead:
      flags |= O_RDONLY;
      break;
    case Open::kReadWrite:
      flags |= O_RDWR;
      break;
    case Open::kAppend:
      flags |= O_WRONLY | O_APPEND;
      break;
    case Open::kCreateTruncate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case Open::kCreateNew:
      // O_EXCL makes the check and the creation one step: an existing name, even a dangling link,
      // fails with EEXIST.
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
  }
  const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  err = fd < 0 ? errno : 0;
  return fd;
}

int CloseFile(int fd) { return Result(::close(fd)); }

// A negative offset reads at the descriptor's position and advances it; any other offset leaves
// the position alone. One call may deliver less than asked, so callers go by `done`; 0 for a
// non-empty span means end of file.
int ReadFile(int fd, int64_t offset, std::span<uint8_t> bytes, size_t& done) {
  for (;;) {
    const ssize_t n = offset < 0 ? ::read(fd, bytes.data(), bytes.size())
                                 : ::pread(fd, bytes.data(), bytes.size(), offset);
    if (n >= 0) {
      done = static_cast<size_t>(n);
      return 0;
    }
    // EINTR means that a signal came before any byte moved, so repeating the call transfers
    // nothing twice.
    if (errno != EINTR) return errno;
  }
}

// Takes offsets as ReadFile does, and may also write less than asked. On Linux a descriptor opened
// with O_APPEND writes at the end even when an offset is given.
int WriteFile(int fd, int64_t offset, std::span<const uint8_t> bytes, size_t& done) {
  for (;;) {
    const ssize_t n = offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                                 : ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n >= 0) {
      done = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int TruncateFile(int fd, uint64_t size) {
  return Result(::ftruncate(fd, static_cast<off_t>(size)));
}

int FlushFile(int fd) { return Result(::fsync(fd)); }

// fsync acts on the file, not on the descriptor, so this read-only one also flushes what was
// written through others.
int FlushPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The error is taken before the close, which could change errno.
  const int err = Result(::fsync(fd));
  ::close(fd);
  return err;
}

// Starts writing dirty pages from offset 0 to the end of the file (length 0) without waiting for
// them. It makes nothing durable; FlushFile is still needed for that.
void StartFlush(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

// Makes created, renamed and removed names durable, which flushing the files themselves does not
// promise.
int FlushDirectory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Some file systems cannot flush a directory; what they hold is then as safe as they make it.
  int err = Result(::fsync(fd));
  if (err == EINVAL || err == EROFS) err = 0;
  ::close(fd);
  return err;
}

// AT_EACCESS asks with the effective ids, as an open would. With all three flags false, only
// existence is checked.
int CheckAccess(const std::string& path, bool read, bool write, bool search) {
  const int how = (read ? R_OK : 0) | (write ? W_OK : 0) | (search ? X_OK : 0);
  return Result(::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS));
}

int SearchAccess(const std::string& path) { return Result(::access(path.c_str(), X_OK)); }

int SetFileMode(int fd, uint32_t mode, const Status* keep) {
  // Only what differs is set: a new file mostly has its owner, group and bits already.
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  // Keeping the owner and group needs privileges the process may not have; without them the
  // new file belongs to the process, as any file it creates. The owner goes first: a change of
  // owner clears the set-user and set-group bits.
  bool owner_set = false;
  // When fstat failed, nothing is known to match, so the owner and the mode are both set.
  if (keep != nullptr && (!known || st.st_uid != keep->Uid || st.st_gid != keep->Gid)) {
    if (::fchown(fd, keep->Uid, keep->Gid) != 0) {
      (void)::fchown(fd, static_cast<uid_t>(-1), keep->Gid);
    }
    // Set even when the owner was refused: `st` may be out of date after the attempts, so the
    // early return must not rely on it.
    owner_set = true;
  }
  if (known && !owner_set && (st.st_mode & 07777) == mode) return 0;
  return Result(::fchmod(fd, static_cast<mode_t>(mode)));
}

int SetPathInfo(const std::string& path, uint32_t mode, uint32_t uid, uint32_t gid,
                int64_t mtime_seconds, int64_t mtime_nanoseconds) {
  // The owner first: a change of owner clears the set-user and set-group bits.
  if (::chown(path.c_str(), uid, gid) != 0) {
    (void)::chown(path.c_str(), static_cast<uid_t>(-1), gid);
  }
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return errno;
  // UTIME_OMIT leaves the access time as it is.
  const timespec times[2] = {{0, UTIME_OMIT}, {mtime_seconds, mtime_nanoseconds}};
  return Result(::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

int SetFileInfo(int fd, uint32_t mode, uint32_t uid, uint32_t gid, int64_t mtime_seconds,
                int64_t mtime_nanoseconds) {
  if (::fchown(fd, uid, gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), gid);
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return errno;
  const timespec times[2] = {{0, UTIME_OMIT}, {mtime_seconds, mtime_nanoseconds}};
  return Result(::futimens(fd, times));
}

uint32_t NewFileMode() {
  // The process's mask is read once: the program never sets it.
  static const uint32_t mode = [] {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0666
    // & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~static_cast<uint32_t>(mask);
  }();
  return mode;
}

// rename swaps the name in one step, so `to` is at no moment missing. Across file systems it fails
// with EXDEV.
int RenameReplacing(const std::string& from, const std::string& to) {
  return Result(::rename(from.c_str(), to.c_str()));
}

int RemoveFile(const std::string& path) { return Result(::unlink(path.c_str())); }

int RemoveDirectory(const std::string& path) { return Result(::rmdir(path.c_str())); }

int MakeDirectory(const std::string& path) { return Result(::mkdir(path.c_str(), 0700)); }

int HardLink(const std::string& target, const std::string& link) {
  return Result(::link(target.c_str(), link.c_str()));
}

namespace {

// DT_UNKNOWN comes from file systems that do not report types; the caller then has to look the
// entry up.
EntryKind KindOf(unsigned char type) {
  switch (type) {
    case DT_UNKNOWN:
      return EntryKind::kUnknown;
    case DT_LNK:
      return EntryKind::kLink;
    default:
      return EntryKind::kNotLink;
  }
}

}  // namespace

// `names` and `kinds` run in parallel, in the order the file system gives. If reading fails
// midway, the entries read so far stay.
int ListDirectory(const std::string& path, std::vector<std::string>& names,
                  std::vector<EntryKind>* kinds) {
  DIR* stream = ::opendir(path.c_str());
  if (stream == nullptr) return errno;
  names.clear();
  if (kinds != nullptr) kinds->clear();
  int err = 0;
  while (true) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
    if (kinds != nullptr) kinds->push_back(KindOf(entry->d_type));
  }
  ::closedir(stream);
  return err;
}

int ChangeDirectory(const std::string& path) { return Result(::chdir(path.c_str())); }

int CurrentDirectory(std::string& out) {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return errno;
  out = buffer;
  return 0;
}

int SpaceOf(const std::string& path, Space& out) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return errno;
  // f_bavail counts fragments of f_frsize, without the blocks reserved for root: 1000 of them at
  // 4096 bytes give 4,096,000.
  out.BlockSize = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  out.Bytes = static_cast<uint64_t>(fs.f_bavail) * out.BlockSize;
  out.Inodes = fs.f_favail;
  return 0;
}

void WallClock(int64_t& seconds, int64_t& nanoseconds) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  seconds = now.tv_sec;
  nanoseconds = now.tv_nsec;
}

}  // namespace brdshufl::host::native

namespace brdshufl::host {

// Linux can be set to refuse hard links to files of other users. True means that a refusal is
// possible, not certain; root is exempt.
bool LinkMayBeRefused(uint32_t owner) {
  static const uid_t user = ::geteuid();  // the process's identity does not change
  return user != 0 && owner != user;
}

bool LinksUnsupported(const std::string& /*dir*/) { return false; }

}  // namespace brdshufl::host
