#include "host/file_handle.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "host/directory_listing.h"
#include "host/disk.h"
#include "host/file_seam.h"
#include "host/native_fs.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

constexpr uint32_t kNewFileMode = 0666;

native::Open OpenMode(FileHandle::Access access) {
  switch (access) {
    case FileHandle::Access::kReadOnly:
    case FileHandle::Access::kAskWrite:
      return native::Open::kRead;
    case FileHandle::Access::kAppend:
      return native::Open::kAppend;
    case FileHandle::Access::kReadWrite:
      break;
  }
  return native::Open::kReadWrite;
}

// The file a replacement must take the place of: a symbolic link is followed, so that the link
// stays and the file it names is replaced.
std::string FollowLink(const std::string& path) {
  native::Status info;
  if (native::StatPath(path, native::Follow::kNoLinks, info) != 0 || !info.link) return path;
  std::string real;
  return native::RealPath(path, real) == 0 ? real : path;
}

// Opens `path` as `how` says, as an Fd; `err` receives the errno value of a failure.
Fd OpenFd(const std::string& path, native::Open how, uint32_t mode, int& err) {
  return Fd(native::OpenFile(path, how, mode, err));
}

ReplacementGroup* g_group = nullptr;

// What this run's reads found of whole files: by device and inode, the file as it was read and
// its checksum.
struct KnownDigest {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  uint64_t checksum = 0;
};
std::map<std::pair<uint64_t, uint64_t>, KnownDigest> g_known;

int64_t MtimeOf(const native::Status& info) {
  return info.mtime_seconds * 1000000000 + info.mtime_nanoseconds;
}

// The pending new file that stands for `resolved` while a group is open, else `resolved`.
std::string PendingOrSelf(const std::string& resolved) {
  if (g_group == nullptr || g_group->pending().empty()) return resolved;
  const std::string target = FollowLink(resolved);
  for (const PendingReplacement& pending : g_group->pending()) {
    if (pending.target == target) return pending.temp;
  }
  return resolved;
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
      written_in_order_(other.written_in_order_),
      read_(other.read_) {}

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
    read_ = other.read_;
  }
  return *this;
}

FileHandle::~FileHandle() { Abandon(); }

void FileHandle::Abandon() noexcept {
  fd_.Close();
  if (!temp_path_.empty() && native::RemoveFile(temp_path_) == 0) NoteNameRemoved(temp_path_);
  temp_path_.clear();
  target_path_.clear();
}

int FileHandle::Open(const HostPath& path, Access access, FileHandle& out) {
  const ResolvedPath resolved = ResolvePath(path, "open");
  const int injected = BeginFileOperation("open", resolved.path);
  if (resolved.error != 0) return resolved.error;
  if (injected != 0) return DosErrorFromErrno(injected, IoKind::kOpen);
  const std::string opened = PendingOrSelf(resolved.path);
  if (access == Access::kAskWrite) {
    const int err = native::CheckAccess(opened, true, true, false);
    if (err != 0 && err != ENOENT) return DosErrorFromErrno(err, IoKind::kOpen);
  }
  int err = 0;
  Fd fd = OpenFd(opened, OpenMode(access), 0, err);
  if (!fd.valid()) return DosErrorFromErrno(err, IoKind::kOpen);
  native::Status info;
  const bool known = native::StatFile(fd.get(), info) == 0;
  if (known && info.directory) return kAccessDenied;
  out = FileHandle();
  out.fd_ = std::move(fd);
  out.path_ = resolved.AsHostPath();
  out.access_ = access;
  out.read_.device = info.device;
  out.read_.inode = info.inode;
  out.read_.size = info.size;
  out.read_.mtime_ns = MtimeOf(info);
  out.read_.in_order = known && access != Access::kAppend;
  return 0;
}

int FileHandle::Create(const HostPath& path, FileHandle& out) {
  const ResolvedPath resolved = ResolvePath(path, "create");
  const int injected = BeginFileOperation("create", resolved.path);
  if (resolved.error != 0) return resolved.error;
  if (injected != 0) return DosErrorFromErrno(injected, IoKind::kOpen);
  int err = 0;
  Fd fd = OpenFd(resolved.path, native::Open::kCreateTruncate, kNewFileMode, err);
  if (!fd.valid()) return DosErrorFromErrno(err, IoKind::kOpen);
  NoteNameAdded(resolved.path);
  out = FileHandle();
  out.fd_ = std::move(fd);
  out.path_ = resolved.AsHostPath();
  out.read_.in_order = false;
  return 0;
}

namespace {

// Where a replacement of `target` goes and what it must keep of the file it replaces.
struct ReplacementPlan {
  std::string final_path;  // the file to replace (a symbolic link followed)
  std::string temp_path;
  bool existing = false;
  native::Status info;
  uint32_t mode = 0;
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
  plan.mode = native::NewFileMode();
  const int status = native::StatPath(plan.final_path, native::Follow::kLinks, plan.info);
  if (status == 0) {
    plan.existing = true;
    plan.mode = plan.info.mode;
    // A file the user may not write is not replaced either, nor a directory.
    if (plan.info.directory) throw RunError(kAccessDenied, location);
    if (const int err = native::CheckAccess(plan.final_path, false, true, false); err != 0) {
      throw RunError(DosErrorFromErrno(err, IoKind::kOpen), location);
    }
  } else if (status != ENOENT) {
    throw RunError(DosErrorFromErrno(status, IoKind::kOpen), location);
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
  if (const int err = native::SetFileMode(fd, plan.mode, plan.existing ? &plan.info : nullptr);
      err != 0) {
    throw RunError(DosErrorFromErrno(err, IoKind::kOpen), location);
  }
}

}  // namespace

std::string ReplacementTempPath(const std::string& final_path) {
  const size_t slash = final_path.rfind('/');
  const std::string base = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  const std::string dir = ParentOf(final_path);
  return dir + (dir.back() == '/' ? "." : "/.") + base + ".brdshufl-new";
}

std::string ReplacementFinalPath(const HostPath& target) {
  const ResolvedPath resolved = ResolvePath(target, "create");
  return resolved.error != 0 ? std::string() : FollowLink(resolved.path);
}

int DirectoryAccessError(const std::string& dir) {
  native::Status info;
  if (const int err = native::StatPath(dir, native::Follow::kLinks, info); err != 0) return err;
  if (!info.directory) return ENOTDIR;
  return native::CheckAccess(dir, false, true, true);
}

int DirectoryDosError(const std::string& dir) {
  const int err = DirectoryAccessError(dir);
  if (err == 0) return 0;
  return err == ENOENT ? kPathNotFound : DosErrorFromErrno(err, IoKind::kOpen);
}

ReplacementGroup::ReplacementGroup() { g_group = this; }

ReplacementGroup::~ReplacementGroup() {
  if (g_group == this) g_group = nullptr;
  for (PendingReplacement& pending : pending_) {
    (void)pending.written.Close();
    if (native::RemoveFile(pending.temp) == 0) NoteNameRemoved(pending.temp);
  }
}

void ReplacementGroup::Withdraw(const std::vector<std::string>& targets) noexcept {
  std::erase_if(pending_, [&targets](PendingReplacement& pending) {
    if (std::find(targets.begin(), targets.end(), pending.target) == targets.end()) return false;
    (void)pending.written.Close();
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
    NoteFlushing(pending.temp);
    // Through the descriptor that wrote the file, which then closes.
    int err = pending.written.valid() ? native::FlushFile(pending.written.get())
                                      : native::FlushPath(pending.temp);
    if (const int closed = pending.written.Close(); err == 0) err = closed;
    if (err != 0) throw RunError(DosErrorFromErrno(err, IoKind::kWrite), location);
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
    if (const int err = native::RenameReplacing(pending.temp, pending.target); err != 0) {
      throw RunError(DosErrorFromErrno(err, IoKind::kOther), location);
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
  if (const int error = DirectoryDosError(ParentOf(plan.final_path)); error != 0) {
    throw RunError(error, location);
  }
}

FileHandle FileHandle::BeginReplacement(const HostPath& target, const HostPath* temp) {
  const ResolvedPath resolved = ResolvePath(target, "create");
  const std::string location = "create " + resolved.path;
  const int injected = BeginFileOperation("create", resolved.path);
  const ReplacementPlan plan = PlanReplacement(resolved, temp, location, injected);
  // The temporary file's name is fixed, so that an undo knows it; one left by a run that was
  // killed is ours and goes.
  int err = 0;
  Fd fd = OpenFd(plan.temp_path, native::Open::kCreateNew, 0600, err);
  if (!fd.valid() && err == EEXIST && native::RemoveFile(plan.temp_path) == 0) {
    NoteNameRemoved(plan.temp_path);
    fd = OpenFd(plan.temp_path, native::Open::kCreateNew, 0600, err);
  }
  if (!fd.valid()) throw RunError(DosErrorFromErrno(err, IoKind::kOpen), location);
  NoteNameAdded(plan.temp_path);

  FileHandle out;
  out.fd_ = std::move(fd);
  // A named work file is a file of its own: its writes and its rename are reported as its.
  out.path_ = temp != nullptr ? ResolvePath(*temp, "create").AsHostPath() : resolved.AsHostPath();
  out.temp_path_ = plan.temp_path;
  out.target_path_ = plan.final_path;
  out.read_.in_order = false;
  KeepModeAndOwner(out.fd_.get(), plan, location);
  return out;
}

int FileHandle::TryBeginReplacement(const HostPath& target, FileHandle& out) {
  try {
    out = BeginReplacement(target);
    return 0;
  } catch (const AmbiguousPathError&) {
    throw;
  } catch (const RunError& failure) {
    return failure.code();
  }
}

void FileHandle::RemoveWhileUnwinding(const HostPath& path) noexcept {
  try {
    const ResolvedPath resolved = ResolvePath(path, "erase");
    if (resolved.error == 0 && native::RemoveFile(resolved.path) == 0) {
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
  // Bytes written in place make what a read found of the file stale.
  read_.in_order = false;
  if (read_.inode != 0) g_known.erase({read_.device, read_.inode});
  if (access_ == Access::kAppend || offset != written_end_) {
    written_in_order_ = false;
  } else {
    written_sum_.Add(bytes);
    written_end_ += bytes.size();
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const int64_t at = access_ == Access::kAppend ? -1 : static_cast<int64_t>(offset + done);
    size_t n = 0;
    if (const int err = native::WriteFile(fd_.get(), at, bytes.subspan(done), n); err != 0) {
      Fail("write", err, IoKind::kWrite);
    }
    if (n == 0) throw RunError(kDiskWriteError, "write " + path_.text);
    done += n;
  }
}

void FileHandle::ReadAt(uint64_t offset, std::span<uint8_t> bytes) {
  if (!fd_.valid()) throw RunError(kFileNotOpen, "read " + path_.text);
  size_t done = 0;
  while (done < bytes.size()) {
    size_t n = 0;
    const int64_t at = static_cast<int64_t>(offset + done);
    if (const int err = native::ReadFile(fd_.get(), at, bytes.subspan(done), n); err != 0) {
      Fail("read", err, IoKind::kRead);
    }
    if (n == 0) throw RunError(kReadPastEnd, "read " + path_.text);
    done += n;
  }
  NoteRead(offset, bytes);
}

void FileHandle::NoteRead(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!read_.in_order || offset + bytes.size() <= read_.end) return;
  if (offset > read_.end) {
    read_.in_order = false;
    return;
  }
  read_.sum.Add(bytes.subspan(static_cast<size_t>(read_.end - offset)));
  read_.end = offset + bytes.size();
  if (read_.end == read_.size) {
    g_known[{read_.device, read_.inode}] = {read_.size, read_.mtime_ns, read_.sum.Value()};
  }
}

Digest WholeFileDigest(const std::string& path) {
  native::Status info;
  if (native::StatPath(path, native::Follow::kLinks, info) == 0) {
    const auto found = g_known.find({info.device, info.inode});
    if (found != g_known.end() && found->second.size == info.size &&
        found->second.mtime_ns == MtimeOf(info)) {
      return {found->second.size, found->second.checksum};
    }
  }
  const Digest digest = DigestOf(path);
  if (native::StatPath(path, native::Follow::kLinks, info) == 0 && digest.size == info.size) {
    g_known[{info.device, info.inode}] = {digest.size, MtimeOf(info), digest.checksum};
  }
  return digest;
}

uint64_t FileHandle::Size() {
  native::Status info;
  if (!fd_.valid()) throw RunError(kFileNotOpen, "size " + path_.text);
  if (const int err = native::StatFile(fd_.get(), info); err != 0) Fail("size", err, IoKind::kRead);
  return info.size;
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
    native::StartFlush(fd_.get());
  } else {
    NoteFlushing(temp_path_);
    if (const int err = native::FlushFile(fd_.get()); err != 0) Fail("write", err, IoKind::kWrite);
  }
  PendingReplacement pending{path_.text,        target_path_, temp_path_,   Size(),
                             WrittenChecksum(), false,        std::nullopt, Fd()};
  if (g_group != nullptr) {
    // The group flushes the new file through this descriptor, and closes it then.
    pending.written = std::move(fd_);
    // The journal records the bytes the new file takes the place of.
    native::Status target;
    if (native::StatPath(target_path_, native::Follow::kLinks, target) == 0) {
      pending.before = WholeFileDigest(target_path_);
    }
    g_group->pending_.push_back(std::move(pending));
    temp_path_.clear();
    target_path_.clear();
    return;
  }
  if (const int err = fd_.Close(); err != 0) Fail("write", err, IoKind::kWrite);
  if (const int injected = BeginFileOperation("rename", path_.text); injected != 0) {
    Fail("rename", injected, IoKind::kOther);
  }
  if (const int err = native::RenameReplacing(temp_path_, target_path_); err != 0) {
    Fail("rename", err, IoKind::kOther);
  }
  NoteNameMoved(temp_path_, target_path_);
  temp_path_.clear();
  // The rename is on disk before the replacement counts as done.
  const std::string dir = ParentOf(target_path_);
  target_path_.clear();
  host::SyncDirectory(dir);
}

}  // namespace brdshufl::host
