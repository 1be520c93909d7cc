#include "host/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "host/file_seam.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

constexpr mode_t kNewFileMode = 0666;

int OpenFlags(FileHandle::Access access) {
  switch (access) {
    case FileHandle::Access::kReadOnly:
      return O_RDONLY;
    case FileHandle::Access::kAppend:
      return O_WRONLY | O_APPEND;
    case FileHandle::Access::kReadWrite:
      break;
  }
  return O_RDWR;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a replacement must take the place of: a symbolic link is followed, so that the link
// stays and the file it names is replaced.
std::string FollowLink(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

void SyncDirectory(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::move(other.fd_)),
      path_(std::move(other.path_)),
      access_(other.access_),
      temp_path_(std::exchange(other.temp_path_, {})),
      target_path_(std::exchange(other.target_path_, {})) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Abandon();
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
    access_ = other.access_;
    temp_path_ = std::exchange(other.temp_path_, {});
    target_path_ = std::exchange(other.target_path_, {});
  }
  return *this;
}

FileHandle::~FileHandle() { Abandon(); }

void FileHandle::Abandon() noexcept {
  fd_.Close();
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  target_path_.clear();
}

int FileHandle::Open(const HostPath& path, Access access, FileHandle& out) {
  const ResolvedPath resolved = ResolvePath(path, "open");
  const int injected = BeginFileOperation("open", resolved.path);
  if (resolved.error != 0) return resolved.error;
  if (injected != 0) return DosErrorFromErrno(injected, IoKind::kOpen);
  Fd fd(::open(resolved.path.c_str(), OpenFlags(access) | O_CLOEXEC));
  if (!fd.valid()) return DosErrorFromErrno(errno, IoKind::kOpen);
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) return kAccessDenied;
  out = FileHandle();
  out.fd_ = std::move(fd);
  out.path_ = resolved.AsHostPath();
  out.access_ = access;
  return 0;
}

int FileHandle::Create(const HostPath& path, FileHandle& out) {
  const ResolvedPath resolved = ResolvePath(path, "create");
  const int injected = BeginFileOperation("create", resolved.path);
  if (resolved.error != 0) return resolved.error;
  if (injected != 0) return DosErrorFromErrno(injected, IoKind::kOpen);
  Fd fd(::open(resolved.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode));
  if (!fd.valid()) return DosErrorFromErrno(errno, IoKind::kOpen);
  out = FileHandle();
  out.fd_ = std::move(fd);
  out.path_ = resolved.AsHostPath();
  return 0;
}

namespace {

// Where a replacement of `target` goes and what it must keep of the file it replaces.
struct ReplacementPlan {
  std::string final_path;  // the file to replace (a symbolic link followed)
  std::string temp_pattern;
  bool existing = false;
  struct stat info {};
  mode_t mode = 0;
};

// Passes `injected` (the fault seam's verdict on the operation) after `resolved`, the target's
// resolution, as every operation does. Throws RunError at `location`.
ReplacementPlan PlanReplacement(const ResolvedPath& resolved, const std::string& location,
                                int injected) {
  if (resolved.error != 0) throw RunError(resolved.error, location);
  if (injected != 0) throw RunError(DosErrorFromErrno(injected, IoKind::kOpen), location);

  ReplacementPlan plan;
  plan.final_path = FollowLink(resolved.path);
  plan.mode = kNewFileMode & ~CurrentUmask();
  Fd current(::open(plan.final_path.c_str(), O_WRONLY | O_CLOEXEC));
  if (current.valid()) {
    if (::fstat(current.get(), &plan.info) != 0) {
      throw RunError(DosErrorFromErrno(errno, IoKind::kOpen), location);
    }
    plan.existing = true;
    plan.mode = plan.info.st_mode & 07777;
  } else if (errno != ENOENT) {
    throw RunError(DosErrorFromErrno(errno, IoKind::kOpen), location);
  }
  const size_t slash = plan.final_path.rfind('/');
  const std::string base =
      slash == std::string::npos ? plan.final_path : plan.final_path.substr(slash + 1);
  plan.temp_pattern = DirectoryOf(plan.final_path) + "/." + base + ".brdshufl-XXXXXX";
  return plan;
}

// Gives the new file `fd` the permission bits the plan keeps and, where the process may set
// them, the owner and group of the file it replaces. Throws RunError at `location` when the
// permission bits cannot be set.
void KeepModeAndOwner(int fd, const ReplacementPlan& plan, const std::string& location) {
  if (::fchmod(fd, plan.mode) != 0) {
    throw RunError(DosErrorFromErrno(errno, IoKind::kOpen), location);
  }
  // Keeping the owner and group needs privileges the process may not have; without them the
  // new file belongs to the process, as any file it creates.
  if (plan.existing) {
    if (::fchown(fd, plan.info.st_uid, plan.info.st_gid) != 0) {
      (void)::fchown(fd, static_cast<uid_t>(-1), plan.info.st_gid);
    }
    // A change of owner clears the set-user and set-group bits.
    ::fchmod(fd, plan.mode);
  }
}

}  // namespace

void FileHandle::CheckReplaceable(const HostPath& target) {
  const ResolvedPath resolved = ResolvePath(target, "create");
  const std::string location = "create " + resolved.path;
  const int injected = BeginFileOperation("probe", resolved.path);
  ReplacementPlan plan = PlanReplacement(resolved, location, injected);
  Fd fd(::mkostemp(plan.temp_pattern.data(), O_CLOEXEC));
  if (!fd.valid()) throw RunError(DosErrorFromErrno(errno, IoKind::kOpen), location);
  fd.Close();
  ::unlink(plan.temp_pattern.c_str());
}

FileHandle FileHandle::BeginReplacement(const HostPath& target) {
  const ResolvedPath resolved = ResolvePath(target, "create");
  const std::string location = "create " + resolved.path;
  const int injected = BeginFileOperation("create", resolved.path);
  ReplacementPlan plan = PlanReplacement(resolved, location, injected);
  Fd fd(::mkostemp(plan.temp_pattern.data(), O_CLOEXEC));
  if (!fd.valid()) throw RunError(DosErrorFromErrno(errno, IoKind::kOpen), location);

  FileHandle out;
  out.fd_ = std::move(fd);
  out.path_ = resolved.AsHostPath();
  out.temp_path_ = plan.temp_pattern;
  out.target_path_ = plan.final_path;
  KeepModeAndOwner(out.fd_.get(), plan, location);
  return out;
}

void FileHandle::RenameOver(const HostPath& source, const HostPath& target) {
  const ResolvedPath from = ResolvePath(source, "rename");
  const std::string location = "rename " + from.path;
  const int injected = BeginFileOperation("rename", from.path);
  if (from.error != 0) throw RunError(from.error, location);
  const ReplacementPlan plan = PlanReplacement(ResolvePath(target, "rename"), location, injected);
  Fd fd(::open(from.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) throw RunError(DosErrorFromErrno(errno, IoKind::kOpen), location);
  KeepModeAndOwner(fd.get(), plan, location);
  if (::fsync(fd.get()) != 0) throw RunError(DosErrorFromErrno(errno, IoKind::kWrite), location);
  if (const int err = fd.Close(); err != 0) {
    throw RunError(DosErrorFromErrno(err, IoKind::kWrite), location);
  }
  if (::rename(from.path.c_str(), plan.final_path.c_str()) != 0) {
    throw RunError(DosErrorFromErrno(errno, IoKind::kOther), location);
  }
  SyncDirectory(DirectoryOf(plan.final_path));
}

void FileHandle::Discard(const HostPath& path) noexcept {
  try {
    const ResolvedPath resolved = ResolvePath(path, "erase");
    if (resolved.error == 0) ::unlink(resolved.path.c_str());
  } catch (...) {
    // Nothing is removed when the name is ambiguous.
  }
}

void FileHandle::Fail(std::string_view kind, int err, IoKind io) const {
  throw RunError(DosErrorFromErrno(err, io), std::string(kind) + " " + path_.text);
}

void FileHandle::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!fd_.valid()) throw RunError(kFileNotOpen, "write " + path_.text);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = access_ == Access::kAppend
                          ? ::write(fd_.get(), bytes.data() + done, bytes.size() - done)
                          : ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("write", errno, IoKind::kWrite);
    if (n == 0) throw RunError(kDiskWriteError, "write " + path_.text);
    done += static_cast<size_t>(n);
  }
}

void FileHandle::ReadAt(uint64_t offset, std::span<uint8_t> bytes) {
  if (!fd_.valid()) throw RunError(kFileNotOpen, "read " + path_.text);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd_.get(), bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read", errno, IoKind::kRead);
    if (n == 0) throw RunError(kReadPastEnd, "read " + path_.text);
    done += static_cast<size_t>(n);
  }
}

uint64_t FileHandle::Size() {
  struct stat info {};
  if (!fd_.valid()) throw RunError(kFileNotOpen, "size " + path_.text);
  if (::fstat(fd_.get(), &info) != 0) Fail("size", errno, IoKind::kRead);
  return static_cast<uint64_t>(info.st_size);
}

void FileHandle::Close() {
  if (!fd_.valid()) return;
  const int injected = BeginFileOperation("close", path_.text);
  if (!temp_path_.empty()) {
    Abandon();
    return;
  }
  const int err = fd_.Close();
  if (injected != 0) Fail("close", injected, IoKind::kWrite);
  if (err != 0) Fail("close", err, IoKind::kWrite);
}

void FileHandle::Commit() {
  if (temp_path_.empty()) throw RunError(kFileNotOpen, "write " + path_.text);
  if (const int injected = BeginFileOperation("commit", path_.text); injected != 0) {
    Fail("write", injected, IoKind::kWrite);
  }
  if (::fsync(fd_.get()) != 0) Fail("write", errno, IoKind::kWrite);
  if (const int err = fd_.Close(); err != 0) Fail("write", err, IoKind::kWrite);
  if (const int injected = BeginFileOperation("rename", path_.text); injected != 0) {
    Fail("rename", injected, IoKind::kOther);
  }
  if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    Fail("rename", errno, IoKind::kOther);
  }
  temp_path_.clear();
  SyncDirectory(DirectoryOf(target_path_));
  target_path_.clear();
}

}  // namespace brdshufl::host
