/*
 * Does the file work of a run on resolved host paths: looking entries up, copying, linking,
 * renaming, removing, and writing so that the result outlasts a crash. An operation passes the
 * fault seam, calls the native layer, and turns an errno value into a RunError whose location
 * reads like "copy PATH"; TryLink and the look-ups report by their result instead. Names that are
 * added, removed or moved are noted with the directory listing right after the host made the
 * change, so that later path resolutions see the run's own work.
 */
#include "host/disk.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <random>
#include <span>

#include "host/directory_listing.h"
#include "host/dos_errors.h"
#include "host/fd.h"
#include "host/file_seam.h"
#include "host/native_fs.h"
#include "host/run_end.h"
#include "util/ascii_case.h"

namespace brdshufl::host {
namespace {

// When each read fills the buffer, a file of 150,000 bytes takes pieces of 65,536, 65,536 and
// 18,928 bytes, then a read of 0 that ends the pass.
constexpr size_t kCopyBuffer = 64 * 1024;

// The buffer of a pass over a file's bytes; not cleared, as each read fills what is used of it.
class CopyBuffer {
 public:
  // The whole buffer every time; the caller must use no more than the count its last read
  // returned, as the rest is uninitialized or left from an earlier piece.
  std::span<uint8_t> Bytes() { return {bytes_.get(), kCopyBuffer}; }

 private:
  std::unique_ptr<uint8_t[]> bytes_ = std::make_unique_for_overwrite<uint8_t[]>(kCopyBuffer);
};

// `io` takes part in choosing the DOS number, so callers pass the step that failed, not the
// operation as a whole: a copy uses kOpen, kRead or kWrite.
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
  // A write may take less than it was offered: of 100 bytes with 60 taken, the next turn offers
  // the other 40. A write that takes none without an error must throw, or the loop would not end.
  while (!bytes.empty()) {
    size_t n = 0;
    if (const int err = native::WriteFile(fd, -1, bytes, n); err != 0) {
      Fail(kind, path, err, IoKind::kWrite);
    }
    if (n == 0) throw RunError(kDiskWriteError, std::string(kind) + " " + path);
    bytes = bytes.subspan(n);
  }
}

// Reads up to `buffer.size()` bytes; 0 at the end of the file.
size_t ReadSome(int fd, std::string_view kind, const std::string& path, std::span<uint8_t> buffer) {
  size_t n = 0;
  if (const int err = native::ReadFile(fd, -1, buffer, n); err != 0) {
    Fail(kind, path, err, IoKind::kRead);
  }
  return n;
}

// Opens `path` as `how` says; a failure throws as the operation `kind`.
Fd OpenOrFail(std::string_view kind, const std::string& path, native::Open how,
              uint32_t mode = 0600) {
  // No caller here passes `mode`, so new files are asked for with 0600; a copy gets its kept mode
  // later, through SetInfoThrough.
  int err = 0;
  Fd fd(native::OpenFile(path, how, mode, err));
  if (!fd.valid()) Fail(kind, path, err, IoKind::kOpen);
  return fd;
}

Fd OpenForReading(std::string_view kind, const std::string& path) {
  return OpenOrFail(kind, path, native::Open::kRead);
}

// A failed flush counts as a write failure, since data accepted by earlier writes may fail to
// reach the disk only now.
void Flush(int fd, std::string_view kind, const std::string& path) {
  NoteFlushing(path);
  if (const int err = native::FlushFile(fd); err != 0) Fail(kind, path, err, IoKind::kWrite);
}

// Neither the link flag nor the change time is carried over, so code that must tell a link from
// its target asks StatPath itself, as IsPlainFile and RemoveTree do.
EntryInfo InfoFrom(const native::Status& st) {
  EntryInfo info;
  info.Size = st.Size;
  info.Mode = st.Mode;
  info.Uid = st.Uid;
  info.Gid = st.Gid;
  info.MtimeSeconds = st.MtimeSeconds;
  info.MtimeNanoseconds = st.MtimeNanoseconds;
  info.Device = st.Device;
  info.Inode = st.Inode;
  info.Links = st.Links;
  info.Blocks = st.Blocks;
  info.Directory = st.Directory;
  return info;
}

// Opens the file `path` for reading as it is: a symbolic link in its place, or an entry swapped
// for another between the look and the open, fails (ELOOP), as does anything but a file.
Fd OpenWithoutLinks(std::string_view kind, const std::string& path) {
  native::Status named;
  if (const int err = native::StatPath(path, native::Follow::kNoLinks, named); err != 0) {
    Fail(kind, path, err, IoKind::kOpen);
  }
  if (named.Link || named.Directory) Fail(kind, path, ELOOP, IoKind::kOpen);
  Fd fd = OpenForReading(kind, path);
  native::Status opened;
  if (const int err = native::StatFile(fd.get(), opened); err != 0) {
    Fail(kind, path, err, IoKind::kOpen);
  }
  // Asks the descriptor rather than the path a second time, as the path could name yet another
  // entry by then. Inode 12 at the look and 13 in the open file gives ELOOP.
  if (opened.Device != named.Device || opened.Inode != named.Inode) {
    Fail(kind, path, ELOOP, IoKind::kOpen);
  }
  return fd;
}

// Gives the open file `fd`, named `path` in a failure, what `info` keeps.
void SetInfoThrough(int fd, const std::string& path, const EntryInfo& info) {
  // A failure reads "restore PATH" even when CopyFile called this, which tells it apart from a
  // failure to copy the bytes.
  if (const int err = native::SetFileInfo(fd, info.Mode, info.Uid, info.Gid, info.MtimeSeconds,
                                          info.MtimeNanoseconds);
      err != 0) {
    Fail("restore", path, err, IoKind::kOther);
  }
}

}  // namespace

// Follows links, and any error gives nullopt: an entry that cannot be reached looks the same as a
// missing one. LookUp keeps the two apart.
std::optional<EntryInfo> Inspect(const std::string& path) {
  native::Status st;
  if (native::StatPath(path, native::Follow::kLinks, st) != 0) return std::nullopt;
  return InfoFrom(st);
}

// Prefers what a descriptor of the run told when it opened the file, which saves asking the host;
// the size may then be older than the run's own writes.
std::optional<EntryInfo> InspectAsOpened(const std::string& path) {
  if (const native::Status* opened = OpenedInfoAt(path)) return InfoFrom(*opened);
  return Inspect(path);
}

// ENOENT and ENOTDIR both mean that nothing is there; another error, such as EACCES, leaves
// Missing unset by this code and is told in Error alone. A link whose target is gone counts as
// missing, because links are followed.
EntryLookup LookUp(const std::string& path) {
  EntryLookup lookup;
  native::Status st;
  if (const int err = native::StatPath(path, native::Follow::kLinks, st); err != 0) {
    lookup.Error = err;
    lookup.Missing = err == ENOENT || err == ENOTDIR;
  } else {
    lookup.Info = InfoFrom(st);
  }
  return lookup;
}

// A link to a file is no plain file here, and an entry that cannot be looked at gives false as
// well.
bool IsPlainFile(const std::string& path) {
  native::Status st;
  return native::StatPath(path, native::Follow::kNoLinks, st) == 0 && !st.Link && !st.Directory;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The root keeps its slash. In "/A" the slash is at 0, below the least root length of 1, so the
  // parent is "/" and not an empty string; "/A/B" gives "/A".
  const size_t root = std::max<size_t>(native::RootLength(path), 1);
  return slash < root ? path.substr(0, root) : path.substr(0, slash);
}

// A path that ends in a slash gives an empty name.
std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DosNameOf(const std::string& path) { return util::AsciiUpper(BaseNameOf(path)); }

void MakeDirectory(const std::string& path) {
  Begin("mkdir", path, IoKind::kOpen);
  if (const int err = native::MakeDirectory(path); err != 0)
    Fail("mkdir", path, err, IoKind::kOpen);
  // Noted only after the host made the directory, so a failure leaves no name in the kept listing
  // that does not exist.
  NoteNameAdded(path);
}

// Returns the errno value, injected or the host's, instead of throwing, so that the caller can
// choose what to do without the link.
int TryLink(const std::string& target, const std::string& link) {
  if (const int injected = BeginFileOperation("link", target); injected != 0) return injected;
  if (const int err = native::HardLink(target, link); err != 0) return err;
  NoteNameAdded(link);
  return 0;
}

// The checksum covers the bytes as they were read, so the caller needs no second pass over the
// source. `to` must not exist yet, and a copy that fails midway leaves it there for the caller to
// deal with.
util::Checksum CopyFile(const std::string& from, const std::string& to, const EntryInfo* keep) {
  Begin("copy", from, IoKind::kRead);
  const Fd in = OpenWithoutLinks("copy", from);
  Fd out = OpenOrFail("copy", to, native::Open::kCreateNew);
  // Noted before any byte is copied: the entry exists from here on, even if a later step throws.
  NoteNameAdded(to);
  util::Checksum sum;
  CopyBuffer buffer;
  for (;;) {
    const size_t n = ReadSome(in.get(), "copy", from, buffer.Bytes());
    if (n == 0) break;
    const std::span<const uint8_t> piece = buffer.Bytes().first(n);
    sum.Add(piece);
    WriteAllTo(out.get(), "copy", to, piece);
  }
  // Set after the last write, which would otherwise move the modification time again, and before
  // the flush, so that it is flushed along with the contents.
  if (keep != nullptr) SetInfoThrough(out.get(), to, *keep);
  Flush(out.get(), "copy", to);
  // Closed by hand because some file systems report a failed write only at the close, and a
  // destructor could not pass that on.
  if (const int err = out.Close(); err != 0) Fail("copy", to, err, IoKind::kWrite);
  return sum;
}

void RenameEntry(const std::string& from, const std::string& to) {
  Begin("rename", from, IoKind::kOther);
  if (const int err = native::RenameReplacing(from, to); err != 0) {
    Fail("rename", from, err, IoKind::kOther);
  }
  NoteNameMoved(from, to);
}

namespace {

// Removes the entry `path` names, a directory with rmdir; one already gone is no failure.
void Unlink(const std::string& path, bool directory = false) {
  const int err = directory ? native::RemoveDirectory(path) : native::RemoveFile(path);
  if (err == 0) {
    NoteNameRemoved(path);
  } else if (err != ENOENT) {
    Fail("erase", path, err, IoKind::kOther);
  }
}

}  // namespace

void RemoveFileIfThere(const std::string& path) {
  Begin("erase", path, IoKind::kOther);
  Unlink(path);
}

// Works depth first, as rmdir takes only an empty directory. Each directory passes the seam once
// but the files in it do not: a tree of one directory with three files and an empty subdirectory
// is two operations.
void RemoveTree(const std::string& path) {
  Begin("erase", path, IoKind::kOther);
  const std::optional<EntryInfo> info = Inspect(path);
  if (!info) return;
  if (!info->Directory) {
    Unlink(path);
    return;
  }
  for (const std::string& name : NamesIn(path)) {
    const std::string entry = path + "/" + name;
    native::Status st;
    // A link to a directory is removed as an entry and not entered, so what it points to outside
    // the tree stays.
    if (native::StatPath(entry, native::Follow::kNoLinks, st) == 0 && st.Directory && !st.Link) {
      RemoveTree(entry);
    } else {
      Unlink(entry);
    }
  }
  Unlink(path, /*directory=*/true);
}

void SyncDirectory(const std::string& path) {
  Begin("sync", path, IoKind::kWrite);
  NoteFlushing(path);
  if (const int err = native::FlushDirectory(path); err != 0) {
    // ENOENT means that the directory itself was not there to open; other errors count as failures
    // to write it.
    Fail("sync", path, err, err == ENOENT ? IoKind::kOpen : IoKind::kWrite);
  }
}

void WriteFileDurably(const std::string& path, const std::string& text) {
  const std::string temp = path + ".TMP";
  Begin("create", temp, IoKind::kOpen);
  // A temporary file left by an interrupted run would make kCreateNew fail. The result of the
  // removal needs no check of its own, as a file still in the way stops the open below.
  if (native::RemoveFile(temp) == 0) NoteNameRemoved(temp);
  Fd fd = OpenOrFail("create", temp, native::Open::kCreateNew);
  NoteNameAdded(temp);
  Begin("write", temp, IoKind::kWrite);
  WriteAllTo(fd.get(), "write", temp,
             std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  Flush(fd.get(), "write", temp);
  if (const int err = fd.Close(); err != 0) Fail("write", temp, err, IoKind::kWrite);
  // The contents are flushed and closed by now, so a crash leaves the old file or the complete new
  // one under `path`, not a part. The rename itself lasts only once the directory is flushed too.
  RenameEntry(temp, path);
  SyncDirectory(ParentOf(path));
}

void AppendDurably(const std::string& path, const std::string& text) {
  Begin("write", path, IoKind::kWrite);
  Fd fd = OpenOrFail("write", path, native::Open::kAppend);
  native::Status before;
  // Without a known size the file must not be cut, as that could take earlier contents with it.
  // With 100 bytes before and a failure after 10 more, it is cut back to 100.
  const bool sized = native::StatFile(fd.get(), before) == 0;
  try {
    WriteAllTo(fd.get(), "write", path,
               std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    Flush(fd.get(), "write", path);
  } catch (...) {
    // A part of the append left behind would stand before the next one.
    if (sized && native::TruncateFile(fd.get(), before.Size) == 0) {
      NoteFlushing(path);
      (void)native::FlushFile(fd.get());
    }
    // The first error is the one reported; whether the cut or its flush worked does not change it.
    throw;
  }
  if (const int err = fd.Close(); err != 0) Fail("write", path, err, IoKind::kWrite);
}

std::string ReadWholeFile(const std::string& path) {
  Begin("read", path, IoKind::kRead);
  const Fd fd = OpenForReading("read", path);
  std::string text;
  CopyBuffer buffer;
  for (;;) {
    const size_t n = ReadSome(fd.get(), "read", path, buffer.Bytes());
    if (n == 0) break;
    text.append(reinterpret_cast<const char*>(buffer.Bytes().data()), n);
  }
  return text;
}

Digest DigestOf(const std::string& path) {
  Begin("read", path, IoKind::kRead);
  const Fd fd = OpenForReading("read", path);
  Digest digest;
  util::Checksum sum;
  CopyBuffer buffer;
  for (;;) {
    const size_t n = ReadSome(fd.get(), "read", path, buffer.Bytes());
    if (n == 0) break;
    sum.Add(buffer.Bytes().first(n));
    // Counted from the bytes read, not asked of the host, so size and checksum describe the same
    // bytes.
    digest.Size += n;
  }
  digest.Checksum = sum.Value();
  return digest;
}

void SetEntryInfo(const std::string& path, const EntryInfo& info) {
  Begin("restore", path, IoKind::kOther);
  // The values are set through the checked descriptor, so they cannot land on the target of a link
  // put in the file's place.
  const Fd fd = OpenWithoutLinks("restore", path);
  SetInfoThrough(fd.get(), path, info);
}

std::optional<Room> RoomOf(const std::string& path) {
  // An injected fault does not throw here but yields a default Room, while a host that cannot
  // answer gives nullopt; callers can tell the two apart.
  if (BeginFileOperation("room", path) != 0) return Room{};
  native::Space space;
  if (native::SpaceOf(path, space) != 0) return std::nullopt;
  Room room;
  room.BlockSize = space.BlockSize;
  room.Bytes = space.Bytes;
  room.Inodes = space.Inodes;
  return room;
}

uint64_t NewRunId() {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  native::WallClock(seconds, nanoseconds);
  // The factor exceeds the nanoseconds in a second, so different times give different sums: 1 s
  // and 0 ns gives 1000000007, above the 999999999 of the last nanosecond before it.
  uint64_t id = static_cast<uint64_t>(seconds) * 1000000007u + static_cast<uint64_t>(nanoseconds);
  try {
    std::random_device random;
    // One draw fills the upper 32 bits and the other the lower. If either throws, the assignment
    // has not happened and `id` still holds the time.
    id ^= (uint64_t{random()} << 32) ^ random();
  } catch (...) {
    // A host without a random source: the time alone tells the runs apart.
  }
  return id;
}

// Asks the host each time instead of the kept names, and does not pass the fault seam, so
// RemoveTree's listings add nothing to the count.
std::vector<std::string> NamesIn(const std::string& path) {
  std::vector<std::string> names;
  if (const int err = native::ListDirectory(path, names); err != 0) {
    Fail("search", path, err, IoKind::kOther);
  }
  return names;
}

}  // namespace brdshufl::host
