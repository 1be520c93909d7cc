// Files of fixed-size records, the form of every data file of the installation.
//
// The modes that change the installation open every record file for reading and writing, also
// one they only read, so that a file they could not change is reported at once; the modes that
// change nothing open them read-only, so that a read-only copy can be read. Access goes
// through a window of records held in memory, so a sequential pass makes one host call per
// window, not per record; a record written is held in the window until it is flushed, and
// a window is written back in one piece, from the first to the last record written in it. For
// the fault seam, each read and each write of the host counts as one file operation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "host/file_handle.h"
#include "host/path.h"

namespace brdshufl::host {

// How a record file is opened: for reading and writing (the rule for the modes that change
// anything), only for reading (the modes that change nothing), or only for reading after asking
// whether it would open for reading and writing (the preview of an import, which must stop
// where the import would and change nothing).
enum class RecordAccess { kReadWrite, kReadOnly, kAskWrite };

// The file access `access` opens a record file with.
FileHandle::Access FileAccessOf(RecordAccess access);

class RecordFile {
 public:
  // The room before the window for bytes held back from a page not yet complete (Flush).
  static constexpr size_t kHeldRoom = 4096;

  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&&) noexcept;
  // Writes back what the window holds (failures are not reported) and closes the file; a
  // replacement not committed is abandoned and its temporary file removed.
  ~RecordFile();

  // Opens the existing file `path` of `record_size`-byte records with `access`; a file opened
  // read-only takes no write. Throws RunError on failure.
  static RecordFile Open(const HostPath& path, size_t record_size,
                         RecordAccess access = RecordAccess::kReadWrite);
  // As Open; on failure returns nullopt and sets `error` to the DOS error number.
  static std::optional<RecordFile> TryOpen(const HostPath& path, size_t record_size, int& error,
                                           RecordAccess access = RecordAccess::kReadWrite);
  // Creates `path` empty, replacing a file of that name. Throws RunError on failure.
  static RecordFile Create(const HostPath& path, size_t record_size);
  // As Create; on failure returns nullopt and sets `error` to the DOS error number.
  static std::optional<RecordFile> TryCreate(const HostPath& path, size_t record_size, int& error);
  // Starts a new, empty file that replaces the whole of `target` on Commit (FileHandle), written
  // to the work file `temp` when one is given.
  static RecordFile CreateReplacement(const HostPath& target, size_t record_size,
                                      const HostPath* temp = nullptr);
  // As CreateReplacement; on failure returns nullopt and sets `error` to the DOS error number.
  static std::optional<RecordFile> TryCreateReplacement(const HostPath& target, size_t record_size,
                                                        int& error);

  size_t record_size() const { return record_size_; }
  const HostPath& path() const { return handle_.path(); }

  // The number of whole records; bytes of a trailing partial record do not count.
  uint64_t Count();
  // Reads record `index` into `record` (record_size() bytes). A record past the last whole one
  // is error 100. Throws RunError.
  void Read(uint64_t index, std::span<uint8_t> record);
  // Writes record `index`, at most Count() (which appends). Throws RunError.
  void Write(uint64_t index, std::span<const uint8_t> record);
  // Writes a record after the last whole one. Throws RunError.
  void Append(std::span<const uint8_t> record);
  // Up to `most` (at least 1) whole records from record `index` on, as the window holds them:
  // at least one, fewer where the window ends. A pass over many records reads them in place,
  // without a copy of each. Valid until the next call on the file. Throws RunError as Read.
  std::span<const uint8_t> ReadRecords(uint64_t index, size_t most);
  // Room in the window for up to `most` (at least 1) records after the last whole one: at least
  // one, fewer where the window ends. They count as written, so the caller fills every byte of
  // the span before the next call on the file. Throws RunError.
  std::span<uint8_t> AppendRecords(size_t most);
  // The bytes after the last whole record, which belong to no record; one read. Throws
  // RunError.
  std::vector<uint8_t> ReadTrailingBytes();
  // How many bytes the file holds after its last whole record, asked of the host without
  // reading them (no file operation). Throws RunError.
  uint64_t TrailingByteCount();
  // Writes `bytes` after the last whole record, as the end of the file: what a file carries
  // after its records when it is written anew. Nothing may be appended after them. Throws
  // RunError.
  void AppendTrailingBytes(std::span<const uint8_t> bytes);
  // Writes back the window and closes the file. Throws RunError.
  void Close();
  // Replacement only: writes everything and renames the file over its target. Throws RunError.
  void Commit();
  // Not a replacement: closes the file, which holds already what a replacement of it would
  // write, and leaves it as it is (FileHandle::KeepAsItIs). Throws RunError.
  void KeepAsItIs();

 private:
  RecordFile(FileHandle handle, size_t record_size, uint64_t records);
  static RecordFile FromHandle(FileHandle handle, size_t record_size);

  // Whether a flush writes the part of its last page that the next records would complete.
  enum class PartialPage { kWrite, kHold };

  void Flush(PartialPage partial = PartialPage::kWrite);
  void FlushNoThrow() noexcept;
  // The window's first record: window_ holds a page before it for the bytes Flush holds back.
  uint8_t* Slots() const { return window_.get() + kHeldRoom; }
  void EnsureWindow();
  void StartWindowAt(uint64_t index);
  void Widen();
  void Load(uint64_t index);
  void RequireOpen(std::string_view kind) const;
  // Passes the fault seam for one call into the host.
  void BeginHostCall(std::string_view kind);

  FileHandle handle_;
  size_t record_size_;
  uint64_t records_;  // whole records, those held in the window included
  size_t capacity_;   // records the window holds at most (it may widen once: Widen)
  uint64_t window_first_ = 0;
  size_t window_count_ = 0;
  std::unique_ptr<uint8_t[]> window_;  // kHeldRoom, then capacity_ records; at first use
  // The written records of the window: slots dirty_first_ to dirty_end_ - 1; none when
  // dirty_end_ is 0.
  size_t dirty_first_ = 0;
  size_t dirty_end_ = 0;
  // Bytes written to the window but not yet to the host: those right before slot 0, the end of a
  // page that the window's first records continue (Flush).
  size_t held_ = 0;
};

// The new contents of a record file that a pass reads record by record, in order. A replacement
// of the file is begun at the first record that changes, the records before it copied as they
// are; the file's trailing bytes after its last whole record are carried after the last one.
// When no record changes, nothing is written and the file is left alone.
class RecordRewrite {
 public:
  // `original` stays open and is read again for the records before the first change.
  explicit RecordRewrite(RecordFile& original) : original_(original) {}

  // Record `index` (the next one, in order) as it stands in the new contents; `changed` when it
  // differs from the record read. Throws RunError.
  void Add(uint64_t index, std::span<const uint8_t> record, bool changed);
  // Puts the new contents in place of the file when a record changed and returns true; the
  // original is then closed. Returns false, changing nothing, when none changed. Throws
  // RunError; the file is then as it was.
  bool Commit();

 private:
  RecordFile& original_;
  std::optional<RecordFile> rewritten_;
};

}  // namespace brdshufl::host
