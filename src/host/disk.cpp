#include "host/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "host/directory_listing.h"
#include "host/dos_errors.h"
#include "host/fd.h"
#include "host/file_seam.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

constexpr size_t kCopyBuffer = 64 * 1024;

[[noreturn]] void Fail(std::string_view kind, const std::string& path, int err, IoKind io) {
  throw RunError(DosErrorFromErrno(err, io), std::string(kind) + " " + path);
}

// Passes the fault seam for one operation; an injected failure throws as the host's would.
void Begin(std::string_view kind, const std::string& path, IoKind io) {
  if (const int injected = BeginFileOperation(kind, path); injected != 0) {
    Fail(kind, path, injected, io);
  }
}

void WriteAllTo(int fd, std::string_view kind, const std::string& path,
                std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(kind, path, errno, IoKind::kWrite);
    if (n == 0) throw RunError(kDiskWriteError, std::string(kind) + " " + path);
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
}

// Reads up to `buffer.size()` bytes; 0 at the end of the file.
size_t ReadSome(int fd, std::string_view kind, const std::string& path, std::span<uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) Fail(kind, path, errno, IoKind::kRead);
  }
}

Fd OpenForReading(std::string_view kind, const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) Fail(kind, path, errno, IoKind::kOpen);
  return fd;
}

void Flush(int fd, std::string_view kind, const std::string& path) {
  if (::fsync(fd) != 0) Fail(kind, path, errno, IoKind::kWrite);
}

EntryInfo InfoFrom(const struct stat& st) {
  EntryInfo info;
  info.size = static_cast<uint64_t>(st.st_size);
  info.mode = st.st_mode & 07777;
  info.uid = st.st_uid;
  info.gid = st.st_gid;
  info.mtime_seconds = st.st_mtim.tv_sec;
  info.mtime_nanoseconds = st.st_mtim.tv_nsec;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.links = st.st_nlink;
  info.blocks = static_cast<uint64_t>(st.st_blocks);
  info.directory = S_ISDIR(st.st_mode);
  return info;
}

// Gives the open file `fd`, named `path` in a failure, what `info` keeps: the owner first, as a
// change of owner clears the set-user and set-group bits.
void SetInfoThrough(int fd, const std::string& path, const EntryInfo& info) {
  if (::fchown(fd, info.uid, info.gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), info.gid);
  }
  if (::fchmod(fd, info.mode) != 0) Fail("restore", path, errno, IoKind::kOther);
  const timespec times[2] = {{0, UTIME_OMIT}, {info.mtime_seconds, info.mtime_nanoseconds}};
  if (::futimens(fd, times) != 0) Fail("restore", path, errno, IoKind::kOther);
}

}  // namespace

std::optional<EntryInfo> Inspect(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return InfoFrom(st);
}

EntryLookup LookUp(const std::string& path) {
  EntryLookup lookup;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    lookup.info = InfoFrom(st);
  } else {
    lookup.error = errno;
    lookup.missing = errno == ENOENT || errno == ENOTDIR;
  }
  return lookup;
}

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void MakeDirectory(const std::string& path) {
  Begin("mkdir", path, IoKind::kOpen);
  if (::mkdir(path.c_str(), 0700) != 0) Fail("mkdir", path, errno, IoKind::kOpen);
  NoteNameAdded(path);
}

int TryLink(const std::string& target, const std::string& link) {
  if (const int injected = BeginFileOperation("link", target); injected != 0) return injected;
  if (::link(target.c_str(), link.c_str()) != 0) return errno;
  NoteNameAdded(link);
  return 0;
}

util::Checksum CopyFile(const std::string& from, const std::string& to, const EntryInfo* keep) {
  Begin("copy", from, IoKind::kRead);
  const Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.valid()) Fail("copy", from, errno, IoKind::kOpen);
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) Fail("copy", to, errno, IoKind::kOpen);
  NoteNameAdded(to);
  util::Checksum sum;
  std::vector<uint8_t> buffer(kCopyBuffer);
  for (;;) {
    const size_t n = ReadSome(in.get(), "copy", from, buffer);
    if (n == 0) break;
    const std::span<const uint8_t> piece(buffer.data(), n);
    sum.Add(piece);
    WriteAllTo(out.get(), "copy", to, piece);
  }
  if (keep != nullptr) SetInfoThrough(out.get(), to, *keep);
  Flush(out.get(), "copy", to);
  if (const int err = out.Close(); err != 0) Fail("copy", to, err, IoKind::kWrite);
  return sum;
}

void RenameEntry(const std::string& from, const std::string& to) {
  Begin("rename", from, IoKind::kOther);
  if (::rename(from.c_str(), to.c_str()) != 0) Fail("rename", from, errno, IoKind::kOther);
  NoteNameMoved(from, to);
}

namespace {

// Removes the entry `path` names, a directory with rmdir; one already gone is no failure.
void Unlink(const std::string& path, bool directory = false) {
  if ((directory ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0) {
    NoteNameRemoved(path);
  } else if (errno != ENOENT) {
    Fail("erase", path, errno, IoKind::kOther);
  }
}

}  // namespace

void EraseFile(const std::string& path) {
  Begin("erase", path, IoKind::kOther);
  Unlink(path);
}

void EraseTree(const std::string& path) {
  Begin("erase", path, IoKind::kOther);
  const std::optional<EntryInfo> info = Inspect(path);
  if (!info) return;
  if (!info->directory) {
    Unlink(path);
    return;
  }
  for (const std::string& name : NamesIn(path)) {
    const std::string entry = path + "/" + name;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      EraseTree(entry);
    } else {
      Unlink(entry);
    }
  }
  Unlink(path, /*directory=*/true);
}

void SyncDirectory(const std::string& path) {
  Begin("sync", path, IoKind::kWrite);
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) Fail("sync", path, errno, IoKind::kOpen);
  // Some file systems cannot flush a directory; what they hold is then as safe as they make it.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) {
    Fail("sync", path, errno, IoKind::kWrite);
  }
}

void WriteFileDurably(const std::string& path, const std::string& text) {
  const std::string temp = path + ".TMP";
  Begin("create", temp, IoKind::kOpen);
  if (::unlink(temp.c_str()) == 0) NoteNameRemoved(temp);
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) Fail("create", temp, errno, IoKind::kOpen);
  NoteNameAdded(temp);
  Begin("write", temp, IoKind::kWrite);
  WriteAllTo(fd.get(), "write", temp,
             std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  Flush(fd.get(), "write", temp);
  if (const int err = fd.Close(); err != 0) Fail("write", temp, err, IoKind::kWrite);
  RenameEntry(temp, path);
  SyncDirectory(ParentOf(path));
}

void AppendDurably(const std::string& path, const std::string& text) {
  Begin("write", path, IoKind::kWrite);
  Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!fd.valid()) Fail("write", path, errno, IoKind::kOpen);
  WriteAllTo(fd.get(), "write", path,
             std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  Flush(fd.get(), "write", path);
  if (const int err = fd.Close(); err != 0) Fail("write", path, err, IoKind::kWrite);
}

std::string ReadWholeFile(const std::string& path) {
  Begin("read", path, IoKind::kRead);
  const Fd fd = OpenForReading("read", path);
  std::string text;
  std::vector<uint8_t> buffer(kCopyBuffer);
  for (;;) {
    const size_t n = ReadSome(fd.get(), "read", path, buffer);
    if (n == 0) break;
    text.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return text;
}

Digest DigestOf(const std::string& path) {
  Begin("read", path, IoKind::kRead);
  const Fd fd = OpenForReading("read", path);
  Digest digest;
  util::Checksum sum;
  std::vector<uint8_t> buffer(kCopyBuffer);
  for (;;) {
    const size_t n = ReadSome(fd.get(), "read", path, buffer);
    if (n == 0) break;
    sum.Add(std::span<const uint8_t>(buffer.data(), n));
    digest.size += n;
  }
  digest.checksum = sum.Value();
  return digest;
}

void SetEntryInfo(const std::string& path, const EntryInfo& info) {
  Begin("restore", path, IoKind::kOther);
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) Fail("restore", path, errno, IoKind::kOpen);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail("restore", path, errno, IoKind::kOther);
  if (!S_ISREG(st.st_mode)) Fail("restore", path, EACCES, IoKind::kOther);
  SetInfoThrough(fd.get(), path, info);
}

std::optional<Room> RoomOf(const std::string& path) {
  if (BeginFileOperation("room", path) != 0) return Room{};
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return std::nullopt;
  Room room;
  room.block_size = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  room.bytes = static_cast<uint64_t>(fs.f_bavail) * room.block_size;
  room.inodes = fs.f_favail;
  return room;
}

std::vector<std::string> NamesIn(const std::string& path) {
  DIR* stream = ::opendir(path.c_str());
  if (stream == nullptr) Fail("search", path, errno, IoKind::kOther);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  return names;
}

}  // namespace brdshufl::host
