// An open host file as the record and text files use it: opened by a host or DOS path,
// written in whole buffers, closed with its failure checked, or, when it replaces a whole
// file, written beside the target under a temporary name and renamed over it on Commit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/dos_errors.h"
#include "host/fd.h"
#include "host/path.h"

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

  // Starts the replacement of the whole file `target`: a temporary file in its directory, with
  // the existing file's permission bits and, where the process may set them, its owner and
  // group. The target itself is not changed until Commit. Throws RunError (location
  // "create TARGET") when the target exists but does not open for writing, or when its
  // directory takes no new file.
  static FileHandle BeginReplacement(const HostPath& target);

  // Makes sure that BeginReplacement(target) would succeed, without creating anything: the
  // target, when it exists, opens for writing, and its directory takes a new file. Throws the
  // RunError that BeginReplacement would throw.
  static void CheckReplaceable(const HostPath& target);

  // Replaces the whole file `target` with the complete file `source` beside it: `source` is
  // written to disk, takes the existing target's permission bits and, where the process may
  // set them, its owner and group, and is renamed over it (never erased first). One file
  // operation. Throws RunError (location "rename SOURCE") on failure; the target is then left
  // as it was.
  static void RenameOver(const HostPath& source, const HostPath& target);

  // Removes the file `path` while a run unwinds: a work file that the file it stood in for no
  // longer needs. Not a file operation (no fault, no break); failures are ignored.
  static void Discard(const HostPath& path) noexcept;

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
  // short read is error 100.
  void ReadAt(uint64_t offset, std::span<uint8_t> bytes);

  // The size of the file in bytes. Throws RunError on failure.
  uint64_t Size();

  // Closes the file; a replacement is abandoned. Throws RunError (location "close PATH") when
  // the close fails.
  void Close();

  // Replacement only: writes the temporary file to disk and renames it over the target, two
  // file operations for the fault seam ("commit", then "rename"). Throws RunError when that
  // fails; the target is then left as it was.
  void Commit();

  // Throws RunError for host error `err` met while doing `kind` ("read", "write", ...).
  [[noreturn]] void Fail(std::string_view kind, int err, IoKind io) const;

 private:
  void Abandon() noexcept;

  Fd fd_;
  HostPath path_;
  Access access_ = Access::kReadWrite;
  std::string temp_path_;    // replacement: the temporary file
  std::string target_path_;  // replacement: the resolved file it will replace
};

}  // namespace brdshufl::host
