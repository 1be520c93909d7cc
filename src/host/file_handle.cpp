#include "host/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/directory_listing.h"
#include "host/disk.h"
#include "host/file_seam.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

constexpr mode_t kNewFileMode = 0666;

int OpenFlags(FileHandle::Access access) {
  switch (access) {
    case FileHandle::Access::kReadOnly:
    case FileHandle::Access::kAskWrite:
      return O_RDONLY;
    case FileHandle::Access::kAppend:
      return O_WRONLY | O_APPEND;
    case FileHandle::Access::kReadWrite:
      break;
  }
  return O_RDWR;
}

// The file a replacement must take the place of: a symbolic link is followed, so that the link
// stays and the file it names is replaced.
std::string FollowLink(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

ReplacementGroup* g_group = nullptr;

// The pending new file that stands for `resolved` while a group is open, else `resolved`.
std::string PendingOrSelf(const std::string& resolved) {
  if (g_group == nullptr || g_group->pending().empty()) return resolved;
  const std::string target = FollowLink(resolved);
  for (const PendingReplacement& pending : g_group->pending()) {
    if (pending.target == target) return pending.temp;
  }
  return resolved;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::move(other.fd_)),
      path_(std::move(other.path_)),
      access_(other.access_),
      temp_path_(std::exchange(other.temp_path_, {})),
      target_path_(std::exchange(other.target_path_, {})),
      written_sum_(other.written_sum_),
      written_end_(other.written_end_),
      written_in_order_(other.written_in_order_) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Abandon();
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
    access_ = other.access_;
    temp_path_ = std::exchange(other.temp_path_, {});
    target_path_ = std::exchange(other.target_path_, {});
    written_sum_ = other.written_sum_;
    written_end_ = other.written_end_;
    written_in_order_ = other.written_in_order_;
  }
  return *this;
}

FileHandle::~FileHandle() { Abandon(); }

void FileHandle::Abandon() noexcept {
  fd_.Close();
  if (!temp_path_.empty() && ::unlink(temp_path_.c_str()) == 0) NoteNameRemoved(temp_path_);
  temp_path_.clear();
  target_path_.clear();
}

int FileHandle::Open(const HostPath& path, Access access, FileHandle& out) {
  const ResolvedPath resolved = ResolvePath(path, "open");
  const int injected = BeginFileOperation("open", resolved.path);
  if (resolved.error != 0) return resolved.error;
  if (injected != 0) return DosErrorFromErrno(injected, IoKind::kOpen);
  const std::string opened = PendingOrSelf(resolved.path);
  if (access == Access::kAskWrite &&
      ::faccessat(AT_FDCWD, opened.c_str(), R_OK | W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    return DosErrorFromErrno(errno, IoKind::kOpen);
  }
  Fd fd(::open(opened.c_str(), OpenFlags(access) | O_CLOEXEC));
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
  NoteNameAdded(resolved.path);
  out = FileHandle();
  out.fd_ = std::move(fd);
  out.path_ = resolved.AsHostPath();
  return 0;
}

namespace {

// Where a replacement of `target` goes and what it must keep of the file it replaces.
struct ReplacementPlan {
  std::string final_path;  // the file to replace (a symbolic link followed)
  std::string temp_path;
  bool existing = false;
  struct stat info {};
  mode_t mode = 0;
};

// Passes `injected` (the fault seam's verdict on the operation) after `resolved`, the target's
// resolution, as every operation does; `temp` names the work file to write to, if any. Throws
// RunError at `location`.
ReplacementPlan PlanReplacement(const ResolvedPath& resolved, const HostPath* temp,
                                const std::string& location, int injected) {
  if (resolved.error != 0) throw RunError(resolved.error, location);
  if (injected != 0) throw RunError(DosErrorFromErrno(injected, IoKind::kOpen), location);

  ReplacementPlan plan;
  plan.final_path = FollowLink(resolved.path);
  plan.mode = kNewFileMode & ~CurrentUmask();
  if (::stat(plan.final_path.c_str(), &plan.info) == 0) {
    plan.existing = true;
    plan.mode = plan.info.st_mode & 07777;
    // A file the user may not write is not replaced either, nor a directory.
    if (S_ISDIR(plan.info.st_mode)) throw RunError(kAccessDenied, location);
    if (::faccessat(AT_FDCWD, plan.final_path.c_str(), W_OK, AT_EACCESS) != 0) {
      throw RunError(DosErrorFromErrno(errno, IoKind::kOpen), location);
    }
  } else if (errno != ENOENT) {
    throw RunError(DosErrorFromErrno(errno, IoKind::kOpen), location);
  }
  if (temp == nullptr) {
    plan.temp_path = ReplacementTempPath(plan.final_path);
  } else {
    const ResolvedPath temp_resolved = ResolvePath(*temp, "create");
    if (temp_resolved.error != 0) throw RunError(temp_resolved.error, location);
    plan.temp_path = temp_resolved.path;
  }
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

std::string ReplacementTempPath(const std::string& final_path) {
  const size_t slash = final_path.rfind('/');
  const std::string base = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  return ParentOf(final_path) + "/." + base + ".brdshufl-new";
}

std::string ReplacementFinalPath(const HostPath& target) {
  const ResolvedPath resolved = ResolvePath(target, "create");
  return resolved.error != 0 ? std::string() : FollowLink(resolved.path);
}

int DirectoryAccessError(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

ReplacementGroup::ReplacementGroup() { g_group = this; }

ReplacementGroup::~ReplacementGroup() {
  if (g_group == this) g_group = nullptr;
  for (const PendingReplacement& pending : pending_) {
    if (::unlink(pending.temp.c_str()) == 0) NoteNameRemoved(pending.temp);
  }
}

void ReplacementGroup::Withdraw(const std::vector<std::string>& targets) noexcept {
  std::erase_if(pending_, [&targets](const PendingReplacement& pending) {
    if (std::find(targets.begin(), targets.end(), pending.target) == targets.end()) return false;
    if (::unlink(pending.temp.c_str()) == 0) NoteNameRemoved(pending.temp);
    return true;
  });
}

void ReplacementGroup::Flush() {
  for (PendingReplacement& pending : pending_) {
    if (pending.flushed) continue;
    const std::string location = "write " + pending.name;
    if (const int injected = BeginFileOperation("sync", pending.name); injected != 0) {
      throw RunError(DosErrorFromErrno(injected, IoKind::kWrite), location);
    }
    const Fd fd(::open(pending.temp.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid() || ::fsync(fd.get()) != 0) {
      throw RunError(DosErrorFromErrno(errno, IoKind::kWrite), location);
    }
    pending.flushed = true;
  }
}

void ReplacementGroup::Commit() {
  Flush();
  if (g_group == this) g_group = nullptr;
  std::vector<std::string> dirs;
  while (!pending_.empty()) {
    const PendingReplacement& pending = pending_.front();
    const std::string location = "rename " + pending.name;
    if (const int injected = BeginFileOperation("rename", pending.name); injected != 0) {
      throw RunError(DosErrorFromErrno(injected, IoKind::kOther), location);
    }
    if (::rename(pending.temp.c_str(), pending.target.c_str()) != 0) {
      throw RunError(DosErrorFromErrno(errno, IoKind::kOther), location);
    }
    NoteNameMoved(pending.temp, pending.target);
    const std::string dir = ParentOf(pending.target);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    pending_.erase(pending_.begin());
  }
  // The renames are on disk before the replacements count as done.
  for (const std::string& dir : dirs) host::SyncDirectory(dir);
}

void FileHandle::CheckReplaceable(const HostPath& target) {
  const ResolvedPath resolved = ResolvePath(target, "create");
  const std::string location = "create " + resolved.path;
  const int injected = BeginFileOperation("probe", resolved.path);
  const ReplacementPlan plan = PlanReplacement(resolved, nullptr, location, injected);
  const int err = DirectoryAccessError(ParentOf(plan.final_path));
  if (err != 0) {
    throw RunError(err == ENOENT ? kPathNotFound : DosErrorFromErrno(err, IoKind::kOpen), location);
  }
}

FileHandle FileHandle::BeginReplacement(const HostPath& target, const HostPath* temp) {
  const ResolvedPath resolved = ResolvePath(target, "create");
  const std::string location = "create " + resolved.path;
  const int injected = BeginFileOperation("create", resolved.path);
  const ReplacementPlan plan = PlanReplacement(resolved, temp, location, injected);
  // The temporary file's name is fixed, so that an undo knows it; one left by a run that was
  // killed is ours and goes.
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
  Fd fd(::open(plan.temp_path.c_str(), kFlags, 0600));
  if (!fd.valid() && errno == EEXIST && ::unlink(plan.temp_path.c_str()) == 0) {
    NoteNameRemoved(plan.temp_path);
    fd = Fd(::open(plan.temp_path.c_str(), kFlags, 0600));
  }
  if (!fd.valid()) throw RunError(DosErrorFromErrno(errno, IoKind::kOpen), location);
  NoteNameAdded(plan.temp_path);

  FileHandle out;
  out.fd_ = std::move(fd);
  // A named work file is a file of its own: its writes and its rename are reported as its.
  out.path_ = temp != nullptr ? ResolvePath(*temp, "create").AsHostPath() : resolved.AsHostPath();
  out.temp_path_ = plan.temp_path;
  out.target_path_ = plan.final_path;
  KeepModeAndOwner(out.fd_.get(), plan, location);
  return out;
}

void FileHandle::Discard(const HostPath& path) noexcept {
  try {
    const ResolvedPath resolved = ResolvePath(path, "erase");
    if (resolved.error == 0 && ::unlink(resolved.path.c_str()) == 0) {
      NoteNameRemoved(resolved.path);
    }
  } catch (...) {
    // Nothing is removed when the name is ambiguous.
  }
}

// The bytes were written in order from the start, as a replacement is: their checksum came
// with them. Otherwise the file is read back for it.
uint64_t FileHandle::WrittenChecksum() {
  if (written_in_order_ && written_end_ == Size()) return written_sum_.Value();
  util::Checksum sum;
  std::vector<uint8_t> buffer(64 * 1024);
  const uint64_t size = Size();
  for (uint64_t offset = 0; offset < size; offset += buffer.size()) {
    const auto piece = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - offset));
    ReadAt(offset, std::span(buffer.data(), piece));
    sum.Add(std::span<const uint8_t>(buffer.data(), piece));
  }
  return sum.Value();
}

void FileHandle::Fail(std::string_view kind, int err, IoKind io) const {
  throw RunError(DosErrorFromErrno(err, io), std::string(kind) + " " + path_.text);
}

void FileHandle::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!fd_.valid()) throw RunError(kFileNotOpen, "write " + path_.text);
  if (access_ == Access::kAppend || offset != written_end_) {
    written_in_order_ = false;
  } else {
    written_sum_.Add(bytes);
    written_end_ += bytes.size();
  }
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
  if (g_group != nullptr) {
    // The group flushes its files together; the disk may start on this one now.
    ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  } else if (::fsync(fd_.get()) != 0) {
    Fail("write", errno, IoKind::kWrite);
  }
  PendingReplacement pending{path_.text, target_path_, temp_path_, Size(), WrittenChecksum()};
  if (const int err = fd_.Close(); err != 0) Fail("write", err, IoKind::kWrite);
  if (g_group != nullptr) {
    g_group->pending_.push_back(std::move(pending));
    temp_path_.clear();
    target_path_.clear();
    return;
  }
  if (const int injected = BeginFileOperation("rename", path_.text); injected != 0) {
    Fail("rename", injected, IoKind::kOther);
  }
  if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    Fail("rename", errno, IoKind::kOther);
  }
  NoteNameMoved(temp_path_, target_path_);
  temp_path_.clear();
  // The rename is on disk before the replacement counts as done.
  const std::string dir = ParentOf(target_path_);
  target_path_.clear();
  host::SyncDirectory(dir);
}

}  // namespace brdshufl::host
