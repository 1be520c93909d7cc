// An open host file as the record and text files use it: opened by a host or DOS path,
// written in whole buffers, closed with its failure checked, or, when it replaces a whole
// file, written beside the target under a temporary name and renamed over it on Commit.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/dos_errors.h"
#include "host/fd.h"
#include "host/path.h"
#include "util/checksum.h"

namespace brdshufl::host {

class FileHandle {
 public:
  enum class Access { kReadWrite, kReadOnly, kAppend };

  FileHandle() = default;
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();

  // Opens the existing file `path`. Returns 0, or the DOS error number of the failure. Throws
  // RunError only for a name that several entries match ignoring case.
  static int Open(const HostPath& path, Access access, FileHandle& out);

  // Creates `path` for reading and writing, emptying a file of that name. Returns 0 or the DOS
  // error number, as Open.
  static int Create(const HostPath& path, FileHandle& out);

  // Starts the replacement of the whole file `target` (a symbolic link is followed: the file it
  // names is replaced): a temporary file in its directory, ReplacementTempPath of it unless
  // `temp` names the work file to use, with the existing file's permission bits and, where the
  // process may set them, its owner and group. The target itself is not changed until Commit.
  // Throws RunError (location "create TARGET") when the temporary file cannot be made.
  static FileHandle BeginReplacement(const HostPath& target, const HostPath* temp = nullptr);

  // Makes sure that BeginReplacement(target) would succeed, without creating, writing or
  // opening anything for writing: the effective user may write the target, when it exists, and
  // create files in its directory. Throws the RunError that BeginReplacement would throw.
  static void CheckReplaceable(const HostPath& target);

  // Removes the file `path` while a run unwinds: a work file that the file it stood in for no
  // longer needs. Not a file operation (no fault, no break); failures are ignored.
  static void Discard(const HostPath& path) noexcept;

  bool is_open() const { return fd_.valid(); }
  // True for a replacement not yet committed: its writes go to the temporary file.
  bool is_replacement() const { return !temp_path_.empty(); }
  int fd() const { return fd_.get(); }
  const HostPath& path() const { return path_; }

  // Writes all of `bytes` at `offset`, or at the end of the file when it is opened for
  // appending. Throws RunError (location "write PATH") on failure or a short write.
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);

  // Reads exactly `bytes.size()` bytes at `offset`. Throws RunError (location "read PATH"): a
  // short read is error 100.
  void ReadAt(uint64_t offset, std::span<uint8_t> bytes);

  // The size of the file in bytes. Throws RunError on failure.
  uint64_t Size();

  // Closes the file; a replacement is abandoned. Throws RunError (location "close PATH") when
  // the close fails.
  void Close();

  // Replacement only: writes the temporary file to disk, tells the commit observer, and renames
  // it over the target; two file operations for the fault seam ("commit", then "rename").
  // Throws RunError when that fails, or what the observer throws; the target is then left as
  // it was.
  void Commit();

  // Throws RunError for host error `err` met while doing `kind` ("read", "write", ...).
  [[noreturn]] void Fail(std::string_view kind, int err, IoKind io) const;

 private:
  void Abandon() noexcept;
  uint64_t WrittenChecksum();

  Fd fd_;
  HostPath path_;
  Access access_ = Access::kReadWrite;
  std::string temp_path_;    // replacement: the temporary file
  std::string target_path_;  // replacement: the resolved file it will replace
  // The checksum of the bytes written so far, while they came in order from the start.
  util::Checksum written_sum_;
  uint64_t written_end_ = 0;
  bool written_in_order_ = true;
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

// What a replacement is about to become: its complete temporary file, flushed, and the file it
// will be renamed over.
struct CommitEvent {
  std::string target;  // resolved, as ReplacementFinalPath gives it
  std::string temp;
  uint64_t size = 0;
  uint64_t checksum = 0;  // util::Checksum of the whole new file
};

// Called by every Commit after the new file is on disk and just before it is renamed over its
// target; what it throws stops the commit. Empty (the default): nothing is called.
using CommitObserver = std::function<void(const CommitEvent&)>;
void SetCommitObserver(CommitObserver observer);

}  // namespace brdshufl::host
