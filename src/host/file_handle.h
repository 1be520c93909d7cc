// An open host file as the record and text files use it: opened by a host or DOS path,
// written in whole buffers, closed with its failure checked, or, when it replaces a whole
// file, written beside the target under a temporary name and renamed over it on Commit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk.h"
#include "host/dos_errors.h"
#include "host/fd.h"
#include "host/native_fs.h"
#include "host/path.h"
#include "util/checksum.h"

namespace brdshufl::host {

class FileHandle {
 public:
  // kAskWrite: opened only for reading, after asking the host whether the file would open for
  // reading and writing, so that it fails where such an open fails and changes nothing.
  enum class Access { kReadWrite, kReadOnly, kAppend, kAskWrite };

  FileHandle() = default;
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();

  // Opens the existing file `path`. Returns 0, or the DOS error number of the failure. Throws
  // RunError only for a name that several entries match ignoring case.
  static int Open(const HostPath& path, Access access, FileHandle& out);

  // Makes sure that Open(path, access) succeeds, as it would fail otherwise, without keeping the
  // file open. Returns 0 or the DOS error number, as Open.
  static int CheckOpens(const HostPath& path, Access access);

  // Creates `path` for reading and writing, emptying a file of that name. Returns 0 or the DOS
  // error number, as Open.
  static int Create(const HostPath& path, FileHandle& out);

  // Starts the replacement of the whole file `target` (a symbolic link is followed: the file it
  // names is replaced): a temporary file in its directory, ReplacementTempPath of it unless
  // `temp` names the work file to use, with the existing file's permission bits and, where the
  // process may set them, its owner and group. The target itself is not changed until Commit.
  // Throws RunError (location "create TARGET") when the temporary file cannot be made.
  static FileHandle BeginReplacement(const HostPath& target, const HostPath* temp = nullptr);
  // As BeginReplacement(target); returns 0, or the DOS error number when the temporary file
  // cannot be made. Throws RunError only for a name that several entries match ignoring case.
  static int TryBeginReplacement(const HostPath& target, FileHandle& out);

  // Makes sure that BeginReplacement(target) would succeed, without creating, writing or
  // opening anything for writing: the effective user may write the target, when it exists, and
  // create files in its directory. Throws the RunError that BeginReplacement would throw.
  static void CheckReplaceable(const HostPath& target);

  // Removes the file `path` while a run unwinds: a work file that the file it stood in for no
  // longer needs. Not a file operation (no fault, no break); failures are ignored.
  static void RemoveWhileUnwinding(const HostPath& path) noexcept;

  bool is_open() const { return fd_.valid(); }
  // True for a replacement not yet committed: its writes go to the temporary file.
  bool is_replacement() const { return !temp_path_.empty(); }
  int fd() const { return fd_.get(); }
  // The file's real path (ResolvedPath), as messages and the fault seam name it.
  const HostPath& path() const { return path_; }

  // Writes all of `bytes` at `offset`, or at the end of the file when it is opened for
  // appending. Throws RunError (location "write PATH") on failure or a short write.
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);

  // Reads exactly `bytes.size()` bytes at `offset`. Throws RunError (location "read PATH"): a
  // short read is error 100. Reads that cover the file from its start to its end in order give
  // its checksum on the way (WholeFileDigest).
  void ReadAt(uint64_t offset, std::span<uint8_t> bytes);

  // The size of the file in bytes. Throws RunError on failure.
  uint64_t Size();

  // Closes the file; a replacement is abandoned. Throws RunError (location "close PATH") when
  // the close fails.
  void Close();

  // Replacement only: writes the temporary file to disk and renames it over the target; two file
  // operations for the fault seam ("commit", then "rename"). While a ReplacementGroup is open,
  // the rename waits for the group's Commit instead. Throws RunError when that fails; the
  // target is then left as it was.
  void Commit();

  // Closes the file, found to hold already the bytes a replacement of it would write: it is
  // left as it is, and while a ReplacementGroup is open the group counts it among its unchanged
  // files, with its size and checksum (from this descriptor's reads when they covered the file
  // in order, else as WholeFileDigest gives them). Throws RunError as Close.
  void KeepAsItIs();

  // Throws RunError for host error `err` met while doing `kind` ("read", "write", ...).
  [[noreturn]] void Fail(std::string_view kind, int err, IoKind io) const;

 private:
  // The checksum of the bytes read so far, while they came in order from the start, and the
  // file as it was opened.
  struct InOrderRead {
    util::Checksum Sum;
    uint64_t End = 0;
    bool InOrder = true;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint64_t Size = 0;
    int64_t MtimeNs = 0;
  };

  void Abandon() noexcept;
  // Closes the descriptor; returns 0 or the errno value of a failed close.
  int CloseDescriptor() noexcept;
  uint64_t WrittenChecksum();
  void NoteRead(uint64_t offset, std::span<const uint8_t> bytes);

  Fd fd_;
  HostPath path_;
  Access access_ = Access::kReadWrite;
  std::string temp_path_;    // replacement: the temporary file
  std::string target_path_;  // replacement: the resolved file it will replace
  // The checksum of the bytes written so far, while they came in order from the start.
  util::Checksum written_sum_;
  uint64_t written_end_ = 0;
  bool written_in_order_ = true;
  InOrderRead read_;
  // The file's size as this descriptor last told it or its own writes made it, while no write
  // through another descriptor of the run came after (size_stamp_ against the run's count).
  uint64_t size_ = 0;
  uint64_t size_stamp_ = 0;
  bool size_known_ = false;
  // The resolved path this descriptor is counted under as an open file of the run, if any.
  std::string opened_key_;
  // Replacement: what the host told of the target by its path as the replacement began (Told),
  // while the run has done nothing since but write the new file (At against the run's steps).
  struct TargetLook {
    bool Told = false;
    bool Exists = false;
    native::Status Info;
    uint64_t At = 0;
  };
  TargetLook target_look_;
};

// The temporary file beside `final_path` (an absolute host path) that a replacement of it is
// written to: a hidden name of its own, the same on every run.
std::string ReplacementTempPath(const std::string& final_path);

// The file a replacement of `target` would replace: its resolved path, a symbolic link
// followed; empty when the path cannot be resolved. Throws as ResolvePath.
std::string ReplacementFinalPath(const HostPath& target);

// Whether the effective user may create files in the directory `dir` (a resolved host path),
// asked without creating anything: 0, or the errno value of the reason why not.
int DirectoryAccessError(const std::string& dir);
// The same as the DOS error number of a "Runtime error" line (3 when `dir` does not exist), or 0.
int DirectoryDosError(const std::string& dir);

// The size and checksum of the whole file `path` (a symbolic link followed): from this run's
// reads of it, when they went from its start to its end in order and the file is still the one
// they read (device, inode, size and modification time; the change time moves with the undo
// material's links); otherwise it is read once now (one file operation, "read PATH"). Throws
// RunError.
Digest WholeFileDigest(const std::string& path);

// A replacement whose new file is complete on disk and waits to be renamed over its target.
struct PendingReplacement {
  std::string Name;    // the target as the step named it, for the trace and the reports
  std::string Target;  // resolved, as ReplacementFinalPath gives it
  std::string Temp;
  uint64_t Size = 0;
  uint64_t Checksum = 0;         // util::Checksum of the whole new file
  bool Flushed = false;          // the new file is on disk
  std::optional<Digest> Before;  // the target's bytes as it is replaced; none when it is new
  Fd Written;                    // the descriptor that wrote the new file, until it is flushed
};

// A file of a piece of work whose replacement would have written the bytes it holds: no new file
// was made for it, and it stays as it is.
struct UnchangedFile {
  std::string Name;    // the file as the step named it
  std::string Target;  // resolved, as ReplacementFinalPath gives it
  Digest Bytes;        // the file's size and checksum
};

// The replacements of a piece of work that take their files' places together. While a group is
// open (one at a time), Commit of a replacement starts its new file on its way to disk and
// leaves it pending: the target stays as it is, and an Open of the target reads the pending new
// file, so that later work sees what earlier work made of it. The new files are flushed all
// together, so that the disk writes them side by side instead of one at a time.
class ReplacementGroup {
 public:
  ReplacementGroup();
  // Removes the new files still pending; their targets stay as they are.
  ~ReplacementGroup();
  ReplacementGroup(const ReplacementGroup&) = delete;
  ReplacementGroup& operator=(const ReplacementGroup&) = delete;

  // The pending replacements, in the order they were committed.
  const std::vector<PendingReplacement>& pending() const { return pending_; }
  // The files kept as they are (FileHandle::KeepAsItIs), in that order.
  const std::vector<UnchangedFile>& unchanged() const { return unchanged_; }
  // How many of the pending new files are still open through the descriptor that wrote them.
  size_t HeldDescriptors() const;
  // Gives up the pending replacements of `targets` (resolved, as their `target` names them):
  // their new files are removed, and those targets stay as they are. Not a file operation.
  void Withdraw(const std::vector<std::string>& targets) noexcept;
  // Waits until every pending new file is on disk. Throws RunError.
  void Flush();
  // Flushes, renames every pending new file over its target, in order, then flushes their
  // directories. Throws RunError; the files renamed until then stay renamed.
  void Commit();

 private:
  friend class FileHandle;
  std::vector<PendingReplacement> pending_;
  std::vector<UnchangedFile> unchanged_;
};

}  // namespace brdshufl::host
