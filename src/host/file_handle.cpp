#include "host/file_handle.h"

#include <algorithm>
#include <cassert>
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

// The most new files of a replacement group kept open for their flush: well below the
// descriptors a process may hold on every system the program runs on.
constexpr size_t kMaxHeldDescriptors = 128;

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
// stays and the file it names is replaced. Looked up once per path and run, and not at all where
// the directory's kept listing tells that the entry is no link or that there is none: the run
// makes no symbolic links, and its own changes to a name drop what was kept of it.
std::string FollowLink(const std::string& path) {
  if (const std::string* kept = KeptFinalPath(path)) return *kept;
  std::string final_path = path;
  native::Status info;
  if (KeptEntryKind(path) != native::EntryKind::kNotLink && !KeptListingLacks(path) &&
      native::StatPath(path, native::Follow::kNoLinks, info) == 0 && info.Link) {
    std::string real;
    if (native::RealPath(path, real) == 0) final_path = std::move(real);
  }
  KeepFinalPath(path, final_path);
  return final_path;
}

// Opens `path` as `how` says, as an Fd; `err` receives the errno value of a failure.
Fd OpenFd(const std::string& path, native::Open how, uint32_t mode, int& err) {
  return Fd(native::OpenFile(path, how, mode, err));
}

ReplacementGroup* g_group = nullptr;

// Writes through any descriptor of the run other than a replacement's own new file, which no
// other descriptor has open: a size a descriptor told before one of them may no longer hold.
uint64_t g_writes = 0;

// The steps of the run's open files: opened, created, read, written, committed or closed.
uint64_t g_file_steps = 0;

// Moves on with every step of an open file and every change the run makes to a name: while it
// stays where it was, the run has done nothing that could change a file it looked at.
uint64_t RunSteps() { return g_file_steps + OwnNameChanges(); }

// What this run's reads found of whole files: by device and inode, the file as it was read and
// its checksum.
struct KnownDigest {
  uint64_t Size = 0;
  int64_t MtimeNs = 0;
  uint64_t Checksum = 0;
};
std::map<std::pair<uint64_t, uint64_t>, KnownDigest> g_known;

int64_t MtimeOf(const native::Status& info) {
  return info.MtimeSeconds * 1000000000 + info.MtimeNanoseconds;
}

// The pending new file that stands for `resolved` while a group is open, else `resolved`.
std::string PendingOrSelf(const std::string& resolved) {
  if (g_group == nullptr || g_group->pending().empty()) return resolved;
  const std::string target = FollowLink(resolved);
  for (const PendingReplacement& pending : g_group->pending()) {
    if (pending.Target == target) return pending.Temp;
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
      read_(other.read_),
      size_(other.size_),
      size_stamp_(other.size_stamp_),
      size_known_(std::exchange(other.size_known_, false)),
      opened_key_(std::exchange(other.opened_key_, {})),
      target_look_(std::exchange(other.target_look_, {})) {}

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
    size_ = other.size_;
    size_stamp_ = other.size_stamp_;
    size_known_ = std::exchange(other.size_known_, false);
    opened_key_ = std::exchange(other.opened_key_, {});
    target_look_ = std::exchange(other.target_look_, {});
  }
  return *this;
}

FileHandle::~FileHandle() { Abandon(); }

int FileHandle::CloseDescriptor() noexcept {
  if (!opened_key_.empty()) {
    NoteClosed(opened_key_);
    opened_key_.clear();
  }
  size_known_ = false;
  return fd_.Close();
}

void FileHandle::Abandon() noexcept {
  (void)CloseDescriptor();
  if (!temp_path_.empty() && native::RemoveFile(temp_path_) == 0) NoteNameRemoved(temp_path_);
  temp_path_.clear();
  target_path_.clear();
}

namespace {

// Resolves `path` for an open and passes the fault seam. Returns 0, or the DOS error number.
int BeginOpen(const HostPath& path, ResolvedPath& resolved) {
  ++g_file_steps;
  resolved = ResolvePath(path, "open");
  const int injected = BeginFileOperation("open", resolved.Path);
  if (resolved.Error != 0) return resolved.Error;
  return injected != 0 ? DosErrorFromErrno(injected, IoKind::kOpen) : 0;
}

}  // namespace

int FileHandle::CheckOpens(const HostPath& path, Access access) {
  if (access == Access::kReadOnly || access == Access::kAskWrite) {
    FileHandle file;
    return Open(path, access, file);
  }
  ResolvedPath resolved;
  if (const int error = BeginOpen(path, resolved); error != 0) return error;
  int err = 0;
  // Nothing needs telling of the file: a directory does not open for writing either.
  const Fd fd = OpenFd(PendingOrSelf(resolved.Path), OpenMode(access), 0, err);
  return fd.valid() ? 0 : DosErrorFromErrno(err, IoKind::kOpen);
}

int FileHandle::Open(const HostPath& path, Access access, FileHandle& out) {
  ResolvedPath resolved;
  if (const int error = BeginOpen(path, resolved); error != 0) return error;
  const std::string opened = PendingOrSelf(resolved.Path);
  bool writable = access != Access::kReadOnly;
  if (access == Access::kAskWrite) {
    const int err = native::CheckAccess(opened, true, true, false);
    if (err != 0 && err != ENOENT) return DosErrorFromErrno(err, IoKind::kOpen);
    writable = err == 0;
  }
  int err = 0;
  Fd fd = OpenFd(opened, OpenMode(access), 0, err);
  if (!fd.valid()) return DosErrorFromErrno(err, IoKind::kOpen);
  native::Status info;
  const bool known = native::StatFile(fd.get(), info) == 0;
  if (known && info.Directory) return kAccessDenied;
  out = FileHandle();
  out.fd_ = std::move(fd);
  out.path_ = resolved.AsHostPath();
  out.access_ = access;
  out.read_.Device = info.Device;
  out.read_.Inode = info.Inode;
  out.read_.Size = info.Size;
  out.read_.MtimeNs = MtimeOf(info);
  out.read_.InOrder = known && access != Access::kAppend;
  out.size_ = info.Size;
  out.size_stamp_ = g_writes;
  out.size_known_ = known;
  if (known) {
    NoteOpened(opened, writable, info);
    out.opened_key_ = opened;
  }
  return 0;
}

int FileHandle::Create(const HostPath& path, FileHandle& out) {
  ++g_file_steps;
  const ResolvedPath resolved = ResolvePath(path, "create");
  const int injected = BeginFileOperation("create", resolved.Path);
  if (resolved.Error != 0) return resolved.Error;
  if (injected != 0) return DosErrorFromErrno(injected, IoKind::kOpen);
  int err = 0;
  Fd fd = OpenFd(resolved.Path, native::Open::kCreateTruncate, kNewFileMode, err);
  if (!fd.valid()) return DosErrorFromErrno(err, IoKind::kOpen);
  NoteNameAdded(resolved.Path);
  out = FileHandle();
  out.fd_ = std::move(fd);
  out.path_ = resolved.AsHostPath();
  out.read_.InOrder = false;
  return 0;
}

namespace {

// Where a replacement of `target` goes and what it must keep of the file it replaces.
struct ReplacementPlan {
  std::string FinalPath;  // the file to replace (a symbolic link followed)
  std::string TempPath;
  bool Existing = false;
  bool Looked = false;  // Existing and Info are what the host told of FinalPath just now
  native::Status Info;
  uint32_t Mode = 0;
};

// Passes `injected` (the fault seam's verdict on the operation) after `resolved`, the target's
// resolution, as every operation does; `temp` names the work file to write to, if any. Throws
// RunError at `location`.
ReplacementPlan PlanReplacement(const ResolvedPath& resolved, const HostPath* temp,
                                const std::string& location, int injected) {
  if (resolved.Error != 0) throw RunError(resolved.Error, location);
  if (injected != 0) throw RunError(DosErrorFromErrno(injected, IoKind::kOpen), location);

  ReplacementPlan plan;
  plan.FinalPath = FollowLink(resolved.Path);
  plan.Mode = native::NewFileMode();
  if (const OpenedFile* opened = OpenedFileAt(plan.FinalPath)) {
    // A file the run holds open: its descriptor told what it is, and an open for writing that
    // the user may write it.
    plan.Existing = true;
    plan.Info = opened->Info;
    plan.Mode = plan.Info.Mode;
    if (!opened->Writable) {
      if (const int err = native::CheckAccess(plan.FinalPath, false, true, false); err != 0) {
        throw RunError(DosErrorFromErrno(err, IoKind::kOpen), location);
      }
    }
  } else if (KeptListingLacks(plan.FinalPath)) {
    // A new file: the directory's kept names hold none of its name.
    plan.Looked = true;
  } else if (const int status = native::StatPath(plan.FinalPath, native::Follow::kLinks, plan.Info);
             status == 0) {
    plan.Looked = true;
    plan.Existing = true;
    plan.Mode = plan.Info.Mode;
    // A file the user may not write is not replaced either, nor a directory. An open for writing
    // earlier in the run answers, while the file's owner and bits are as they were then.
    if (plan.Info.Directory) throw RunError(kAccessDenied, location);
    if (!OpenedForWritingAsIs(plan.FinalPath, plan.Info)) {
      if (const int err = native::CheckAccess(plan.FinalPath, false, true, false); err != 0) {
        throw RunError(DosErrorFromErrno(err, IoKind::kOpen), location);
      }
    }
  } else if (status != ENOENT) {
    throw RunError(DosErrorFromErrno(status, IoKind::kOpen), location);
  } else {
    plan.Looked = true;
  }
  if (temp == nullptr) {
    plan.TempPath = ReplacementTempPath(plan.FinalPath);
  } else {
    const ResolvedPath temp_resolved = ResolvePath(*temp, "create");
    if (temp_resolved.Error != 0) throw RunError(temp_resolved.Error, location);
    plan.TempPath = temp_resolved.Path;
  }
  return plan;
}

// Gives the new file `fd` the permission bits the plan keeps and, where the process may set
// them, the owner and group of the file it replaces. Throws RunError at `location` when the
// permission bits cannot be set.
void KeepModeAndOwner(int fd, const ReplacementPlan& plan, const std::string& location) {
  if (const int err = native::SetFileMode(fd, plan.Mode, plan.Existing ? &plan.Info : nullptr);
      err != 0) {
    throw RunError(DosErrorFromErrno(err, IoKind::kOpen), location);
  }
}

}  // namespace

std::string ReplacementTempPath(const std::string& final_path) {
  constexpr std::string_view kSuffix = ".brdshufl-new";
  const size_t slash = final_path.rfind('/');
  const std::string_view base =
      slash == std::string::npos ? final_path : std::string_view(final_path).substr(slash + 1);
  std::string temp = ParentOf(final_path);
  temp.reserve(temp.size() + base.size() + kSuffix.size() + 2);
  temp += temp.back() == '/' ? "." : "/.";
  temp += base;
  temp += kSuffix;
  return temp;
}

std::string ReplacementFinalPath(const HostPath& target) {
  const ResolvedPath resolved = ResolvePath(target, "create");
  return resolved.Error != 0 ? std::string() : FollowLink(resolved.Path);
}

int DirectoryAccessError(const std::string& dir) {
  native::Status info;
  if (const int err = native::StatPath(dir, native::Follow::kLinks, info); err != 0) return err;
  if (!info.Directory) return ENOTDIR;
  return native::CheckAccess(dir, false, true, true);
}

int DirectoryDosError(const std::string& dir) {
  const int err = DirectoryAccessError(dir);
  if (err == 0) return 0;
  return err == ENOENT ? kPathNotFound : DosErrorFromErrno(err, IoKind::kOpen);
}

ReplacementGroup::ReplacementGroup() { g_group = this; }

size_t ReplacementGroup::HeldDescriptors() const {
  return static_cast<size_t>(
      std::count_if(pending_.begin(), pending_.end(),
                    [](const PendingReplacement& p) { return p.Written.valid(); }));
}

ReplacementGroup::~ReplacementGroup() {
  if (g_group == this) g_group = nullptr;
  for (PendingReplacement& pending : pending_) {
    (void)pending.Written.Close();
    if (native::RemoveFile(pending.Temp) == 0) NoteNameRemoved(pending.Temp);
  }
}

void ReplacementGroup::Withdraw(const std::vector<std::string>& targets) noexcept {
  std::erase_if(pending_, [&targets](PendingReplacement& pending) {
    if (std::find(targets.begin(), targets.end(), pending.Target) == targets.end()) return false;
    (void)pending.Written.Close();
    if (::unlink(pending.Temp.c_str()) == 0) NoteNameRemoved(pending.Temp);
    return true;
  });
}

void ReplacementGroup::Flush() {
  for (PendingReplacement& pending : pending_) {
    if (pending.Flushed) continue;
    const std::string location = "write " + pending.Name;
    if (const int injected = BeginFileOperation("sync", pending.Name); injected != 0) {
      throw RunError(DosErrorFromErrno(injected, IoKind::kWrite), location);
    }
    NoteFlushing(pending.Temp);
    // Through the descriptor that wrote the file, which then closes.
    int err = pending.Written.valid() ? native::FlushFile(pending.Written.get())
                                      : native::FlushPath(pending.Temp);
    if (const int closed = pending.Written.Close(); err == 0) err = closed;
    if (err != 0) throw RunError(DosErrorFromErrno(err, IoKind::kWrite), location);
    pending.Flushed = true;
  }
}

void ReplacementGroup::Commit() {
  Flush();
  if (g_group == this) g_group = nullptr;
  std::vector<std::string> dirs;
  while (!pending_.empty()) {
    const PendingReplacement& pending = pending_.front();
    const std::string location = "rename " + pending.Name;
    if (const int injected = BeginFileOperation("rename", pending.Name); injected != 0) {
      throw RunError(DosErrorFromErrno(injected, IoKind::kOther), location);
    }
    if (const int err = native::RenameReplacing(pending.Temp, pending.Target); err != 0) {
      throw RunError(DosErrorFromErrno(err, IoKind::kOther), location);
    }
    NoteNameMoved(pending.Temp, pending.Target);
    const std::string dir = ParentOf(pending.Target);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    pending_.erase(pending_.begin());
  }
  // The renames are on disk before the replacements count as done.
  for (const std::string& dir : dirs) host::SyncDirectory(dir);
}

void FileHandle::CheckReplaceable(const HostPath& target) {
  const ResolvedPath resolved = ResolvePath(target, "create");
  const std::string location = "create " + resolved.Path;
  const int injected = BeginFileOperation("probe", resolved.Path);
  const ReplacementPlan plan = PlanReplacement(resolved, nullptr, location, injected);
  if (const int error = DirectoryDosError(ParentOf(plan.FinalPath)); error != 0) {
    throw RunError(error, location);
  }
}

FileHandle FileHandle::BeginReplacement(const HostPath& target, const HostPath* temp) {
  ++g_file_steps;
  const ResolvedPath resolved = ResolvePath(target, "create");
  const std::string location = "create " + resolved.Path;
  const int injected = BeginFileOperation("create", resolved.Path);
  const ReplacementPlan plan = PlanReplacement(resolved, temp, location, injected);
  // The temporary file's name is fixed, so that an undo knows it; one left by a run that was
  // killed is ours and goes.
  // Made with the permission bits it keeps (writable by its owner, as it is written), so that
  // they need no change where the umask leaves them as they are.
  const uint32_t made_mode = (plan.Mode & 0777) | 0200;
  int err = 0;
  Fd fd = OpenFd(plan.TempPath, native::Open::kCreateNew, made_mode, err);
  if (!fd.valid() && err == EEXIST && native::RemoveFile(plan.TempPath) == 0) {
    NoteNameRemoved(plan.TempPath);
    fd = OpenFd(plan.TempPath, native::Open::kCreateNew, made_mode, err);
  }
  if (!fd.valid()) throw RunError(DosErrorFromErrno(err, IoKind::kOpen), location);
  NoteNameAdded(plan.TempPath);

  FileHandle out;
  out.fd_ = std::move(fd);
  // A named work file is a file of its own: its writes and its rename are reported as its.
  out.path_ = temp != nullptr ? ResolvePath(*temp, "create").AsHostPath() : resolved.AsHostPath();
  out.temp_path_ = plan.TempPath;
  out.target_path_ = plan.FinalPath;
  out.read_.InOrder = false;
  out.size_stamp_ = g_writes;
  out.size_known_ = true;  // a new file, empty
  KeepModeAndOwner(out.fd_.get(), plan, location);
  if (plan.Looked) out.target_look_ = {true, plan.Existing, plan.Info, RunSteps()};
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
    if (resolved.Error == 0 && native::RemoveFile(resolved.Path) == 0) {
      NoteNameRemoved(resolved.Path);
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
  throw RunError(DosErrorFromErrno(err, io), std::string(kind) + " " + path_.Text);
}

void FileHandle::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!fd_.valid()) throw RunError(kFileNotOpen, "write " + path_.Text);
  // The replacement's own writes leave what it was told of its target as it was.
  const bool look_current = target_look_.Told && target_look_.At == RunSteps();
  ++g_file_steps;
  if (look_current) target_look_.At = RunSteps();
  const bool size_current = size_known_ && size_stamp_ == g_writes;
  size_known_ = false;
  if (!is_replacement()) ++g_writes;
  // Bytes written in place make what a read found of the file stale.
  read_.InOrder = false;
  if (read_.Inode != 0) g_known.erase({read_.Device, read_.Inode});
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
    if (n == 0) throw RunError(kDiskWriteError, "write " + path_.Text);
    done += n;
  }
  if (size_current) {
    size_ = access_ == Access::kAppend ? size_ + bytes.size()
                                       : std::max<uint64_t>(size_, offset + bytes.size());
    size_stamp_ = g_writes;
    size_known_ = true;
  }
}

void FileHandle::ReadAt(uint64_t offset, std::span<uint8_t> bytes) {
  if (!fd_.valid()) throw RunError(kFileNotOpen, "read " + path_.Text);
  ++g_file_steps;
  size_t done = 0;
  while (done < bytes.size()) {
    size_t n = 0;
    const int64_t at = static_cast<int64_t>(offset + done);
    if (const int err = native::ReadFile(fd_.get(), at, bytes.subspan(done), n); err != 0) {
      Fail("read", err, IoKind::kRead);
    }
    if (n == 0) throw RunError(kReadPastEnd, "read " + path_.Text);
    done += n;
  }
  NoteRead(offset, bytes);
}

void FileHandle::NoteRead(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!read_.InOrder || offset + bytes.size() <= read_.End) return;
  if (offset > read_.End) {
    read_.InOrder = false;
    return;
  }
  read_.Sum.Add(bytes.subspan(static_cast<size_t>(read_.End - offset)));
  read_.End = offset + bytes.size();
  if (read_.End == read_.Size) {
    g_known[{read_.Device, read_.Inode}] = {read_.Size, read_.MtimeNs, read_.Sum.Value()};
  }
}

namespace {

// WholeFileDigest of `path`, of which the host has just told `info_now` (nullptr: it could not).
Digest DigestOfLookedUp(const std::string& path, const native::Status* info_now) {
  if (info_now != nullptr) {
    const auto found = g_known.find({info_now->Device, info_now->Inode});
    if (found != g_known.end() && found->second.Size == info_now->Size &&
        found->second.MtimeNs == MtimeOf(*info_now)) {
      return {found->second.Size, found->second.Checksum};
    }
  }
  native::Status info;
  const Digest digest = DigestOf(path);
  if (native::StatPath(path, native::Follow::kLinks, info) == 0 && digest.Size == info.Size) {
    g_known[{info.Device, info.Inode}] = {digest.Size, MtimeOf(info), digest.Checksum};
  }
  return digest;
}

}  // namespace

Digest WholeFileDigest(const std::string& path) {
  native::Status info;
  const bool known = native::StatPath(path, native::Follow::kLinks, info) == 0;
  return DigestOfLookedUp(path, known ? &info : nullptr);
}

uint64_t FileHandle::Size() {
  if (!fd_.valid()) throw RunError(kFileNotOpen, "size " + path_.Text);
  if (size_known_ && size_stamp_ == g_writes) return size_;
  native::Status info;
  if (const int err = native::StatFile(fd_.get(), info); err != 0) Fail("size", err, IoKind::kRead);
  size_ = info.Size;
  size_stamp_ = g_writes;
  size_known_ = true;
  return size_;
}

void FileHandle::Close() {
  if (!fd_.valid()) return;
  ++g_file_steps;
  const int injected = BeginFileOperation("close", path_.Text);
  if (!temp_path_.empty()) {
    Abandon();
    return;
  }
  const int err = CloseDescriptor();
  if (injected != 0) Fail("close", injected, IoKind::kWrite);
  if (err != 0) Fail("close", err, IoKind::kWrite);
}

void FileHandle::KeepAsItIs() {
  assert(!is_replacement());
  if (!fd_.valid()) throw RunError(kFileNotOpen, "close " + path_.Text);
  const bool read_whole = read_.InOrder && read_.End == read_.Size;
  const Digest read{read_.Size, read_whole ? read_.Sum.Value() : 0};
  Close();
  if (g_group == nullptr) return;
  const std::string target = FollowLink(path_.Text);
  // A file the group replaces already was read in its pending new file, which stays.
  if (std::any_of(g_group->pending_.begin(), g_group->pending_.end(),
                  [&target](const PendingReplacement& p) { return p.Target == target; })) {
    return;
  }
  g_group->unchanged_.push_back({path_.Text, target, read_whole ? read : WholeFileDigest(target)});
}

void FileHandle::Commit() {
  if (temp_path_.empty()) throw RunError(kFileNotOpen, "write " + path_.Text);
  // What the host told of the target as the replacement began still holds while the run has
  // only written the new file since.
  const bool told = target_look_.Told && target_look_.At == RunSteps();
  ++g_file_steps;
  if (const int injected = BeginFileOperation("commit", path_.Text); injected != 0) {
    Fail("write", injected, IoKind::kWrite);
  }
  if (g_group != nullptr) {
    // The group flushes its files together; the disk may start on this one now.
    native::StartFlush(fd_.get());
  } else {
    NoteFlushing(temp_path_);
    if (const int err = native::FlushFile(fd_.get()); err != 0) Fail("write", err, IoKind::kWrite);
  }
  PendingReplacement pending{path_.Text,        target_path_, temp_path_,   Size(),
                             WrittenChecksum(), false,        std::nullopt, Fd()};
  if (g_group != nullptr) {
    // The group flushes the new file through this descriptor, and closes it then; past
    // kMaxHeldDescriptors held open, a new file is closed now and opened again for its flush, so
    // that an installation of many menu files does not run out of descriptors.
    if (g_group->HeldDescriptors() < kMaxHeldDescriptors) {
      pending.Written = std::move(fd_);
    } else if (const int err = fd_.Close(); err != 0) {
      Fail("write", err, IoKind::kWrite);
    }
    // The journal records the bytes the new file takes the place of.
    native::Status target;
    if (told ? target_look_.Exists
             : native::StatPath(target_path_, native::Follow::kLinks, target) == 0) {
      pending.Before = DigestOfLookedUp(target_path_, told ? &target_look_.Info : &target);
    }
    g_group->pending_.push_back(std::move(pending));
    temp_path_.clear();
    target_path_.clear();
    return;
  }
  if (const int err = fd_.Close(); err != 0) Fail("write", err, IoKind::kWrite);
  if (const int injected = BeginFileOperation("rename", path_.Text); injected != 0) {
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
