#include "host/record_file.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <utility>

#include "host/file_seam.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

// A file's first window; a pass that goes on in order past it takes the wider one, so that a
// large file costs fewer host calls while a small one takes no more memory than it needs.
constexpr size_t kWindowBytes = 64 * 1024;
constexpr size_t kWideWindowBytes = 256 * 1024;
// The host's page: a write that ends inside a page costs the host more than one of whole pages,
// so a new file written in order is written in whole pages but for its end.
constexpr size_t kPage = 4096;
static_assert(RecordFile::kHeldRoom >= kPage);

// Windows let go of by the files closed, kept for the next files the run opens: a run goes from
// file to file, and a window taken again costs no new pages of memory, where a new one would
// have each of its pages faulted in once more. As many are kept as a pass holds open at once.
class KeptWindows {
 public:
  // A window of at least `size` bytes, the smallest kept one that is large enough or else a new
  // one; its bytes are as they happen to be. Sets `got` to its size.
  std::unique_ptr<uint8_t[]> Take(size_t size, size_t& got) {
    Kept* best = nullptr;
    for (Kept& kept : kept_) {
      if (kept.Bytes && kept.Size >= size && (best == nullptr || kept.Size < best->Size)) {
        best = &kept;
      }
    }
    if (best == nullptr) {
      // Whole windows of the two widths, whatever the record size, so that one serves any file.
      constexpr size_t kNarrow = RecordFile::kHeldRoom + kWindowBytes;
      constexpr size_t kWide = RecordFile::kHeldRoom + kWideWindowBytes;
      got = size <= kNarrow ? kNarrow : size <= kWide ? kWide : size;
      return std::make_unique_for_overwrite<uint8_t[]>(got);
    }
    got = best->Size;
    return std::move(best->Bytes);
  }

  // Keeps `bytes`, a window of `size` bytes, while there is room; a smaller one kept makes room.
  void Give(std::unique_ptr<uint8_t[]> bytes, size_t size) {
    Kept* room = nullptr;
    for (Kept& kept : kept_) {
      if (!kept.Bytes) {
        room = &kept;
        break;
      }
      if (kept.Size < size && (room == nullptr || kept.Size < room->Size)) room = &kept;
    }
    if (room != nullptr) *room = {std::move(bytes), size};
  }

 private:
  struct Kept {
    std::unique_ptr<uint8_t[]> Bytes;
    size_t Size = 0;
  };
  std::array<Kept, 4> kept_;
};

KeptWindows& Windows() {
  static KeptWindows windows;
  return windows;
}

}  // namespace

RecordFile::RecordFile(FileHandle handle, size_t record_size, uint64_t records)
    : handle_(std::move(handle)),
      record_size_(record_size),
      records_(records),
      capacity_(std::max<size_t>(1, kWindowBytes / record_size)) {}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : handle_(std::move(other.handle_)),
      record_size_(other.record_size_),
      records_(other.records_),
      capacity_(other.capacity_),
      window_first_(other.window_first_),
      window_count_(std::exchange(other.window_count_, 0)),
      window_(std::move(other.window_)),
      window_size_(other.window_size_),
      dirty_first_(other.dirty_first_),
      dirty_end_(std::exchange(other.dirty_end_, 0)),
      held_(std::exchange(other.held_, 0)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    FlushNoThrow();
    ReleaseWindow();
    handle_ = std::move(other.handle_);
    record_size_ = other.record_size_;
    records_ = other.records_;
    capacity_ = other.capacity_;
    window_first_ = other.window_first_;
    window_count_ = std::exchange(other.window_count_, 0);
    window_ = std::move(other.window_);
    window_size_ = other.window_size_;
    dirty_first_ = other.dirty_first_;
    dirty_end_ = std::exchange(other.dirty_end_, 0);
    held_ = std::exchange(other.held_, 0);
  }
  return *this;
}

RecordFile::~RecordFile() {
  // A replacement not committed is abandoned: what its window holds is not worth writing.
  if (!handle_.is_replacement()) FlushNoThrow();
  ReleaseWindow();
}

FileHandle::Access FileAccessOf(RecordAccess access) {
  switch (access) {
    case RecordAccess::kReadOnly:
      return FileHandle::Access::kReadOnly;
    case RecordAccess::kAskWrite:
      return FileHandle::Access::kAskWrite;
    case RecordAccess::kReadWrite:
      break;
  }
  return FileHandle::Access::kReadWrite;
}

RecordFile RecordFile::FromHandle(FileHandle handle, size_t record_size) {
  // The size is read before the handle is moved away. A partial record at the end is not counted:
  // 1000 bytes in 128-byte records are 7 records, with 104 trailing bytes.
  const uint64_t size = handle.Size();
  return RecordFile(std::move(handle), record_size, size / record_size);
}

RecordFile RecordFile::Open(const HostPath& path, size_t record_size, RecordAccess access) {
  int error = 0;
  auto file = TryOpen(path, record_size, error, access);
  if (!file) throw RunError(error, FileLocation("open", path));
  return std::move(*file);
}

std::optional<RecordFile> RecordFile::TryOpen(const HostPath& path, size_t record_size, int& error,
                                              RecordAccess access) {
  FileHandle handle;
  error = FileHandle::Open(path, FileAccessOf(access), handle);
  if (error != 0) return std::nullopt;
  return FromHandle(std::move(handle), record_size);
}

RecordFile RecordFile::Create(const HostPath& path, size_t record_size) {
  int error = 0;
  auto file = TryCreate(path, record_size, error);
  if (!file) throw RunError(error, FileLocation("create", path));
  return std::move(*file);
}

std::optional<RecordFile> RecordFile::TryCreate(const HostPath& path, size_t record_size,
                                                int& error) {
  FileHandle handle;
  error = FileHandle::Create(path, handle);
  if (error != 0) return std::nullopt;
  return RecordFile(std::move(handle), record_size, 0);
}

RecordFile RecordFile::CreateReplacement(const HostPath& target, size_t record_size,
                                         const HostPath* temp) {
  return RecordFile(FileHandle::BeginReplacement(target, temp), record_size, 0);
}

std::optional<RecordFile> RecordFile::TryCreateReplacement(const HostPath& target,
                                                           size_t record_size, int& error) {
  FileHandle handle;
  error = FileHandle::TryBeginReplacement(target, handle);
  if (error != 0) return std::nullopt;
  return RecordFile(std::move(handle), record_size, 0);
}

void RecordFile::RequireOpen(std::string_view kind) const {
  if (!handle_.is_open()) throw RunError(kFileNotOpen, std::string(kind) + " " + path().Text);
}

void RecordFile::BeginHostCall(std::string_view kind) {
  if (const int injected = BeginFileOperation(kind, handle_.path().Text); injected != 0) {
    handle_.Fail(kind, injected, kind == "write" ? IoKind::kWrite : IoKind::kRead);
  }
}

uint64_t RecordFile::Count() {
  RequireOpen("size");
  return records_;
}

void RecordFile::Read(uint64_t index, std::span<uint8_t> record) {
  assert(record.size() == record_size_);
  RequireOpen("read");
  if (index >= records_) throw RunError(kReadPastEnd, "read " + path().Text);
  if (index < window_first_ || index >= window_first_ + window_count_) Load(index);
  std::memcpy(record.data(), Slots() + (index - window_first_) * record_size_, record_size_);
}

void RecordFile::Write(uint64_t index, std::span<const uint8_t> record) {
  assert(record.size() == record_size_);
  RequireOpen("write");
  if (index > records_) throw RunError(kReadPastEnd, "write " + path().Text);
  const bool in_window = index >= window_first_ && index < window_first_ + window_count_;
  const bool extends_window = index == window_first_ + window_count_ && window_count_ < capacity_;
  if (!in_window && !extends_window) StartWindowAt(index);
  const size_t slot = static_cast<size_t>(index - window_first_);
  if (!in_window) {
    EnsureWindow();
    ++window_count_;
  }
  std::memcpy(Slots() + slot * record_size_, record.data(), record_size_);
  if (dirty_end_ == 0) dirty_first_ = slot;
  dirty_first_ = std::min(dirty_first_, slot);
  dirty_end_ = std::max(dirty_end_, slot + 1);
  if (index == records_) ++records_;
}

void RecordFile::Append(std::span<const uint8_t> record) { Write(records_, record); }

std::span<const uint8_t> RecordFile::ReadRecords(uint64_t index, size_t most) {
  assert(most > 0);
  RequireOpen("read");
  if (index >= records_) throw RunError(kReadPastEnd, "read " + path().Text);
  if (index < window_first_ || index >= window_first_ + window_count_) Load(index);
  const size_t slot = static_cast<size_t>(index - window_first_);
  const size_t count = std::min(most, window_count_ - slot);
  return {Slots() + slot * record_size_, count * record_size_};
}

std::span<uint8_t> RecordFile::AppendRecords(size_t most) {
  assert(most > 0);
  RequireOpen("write");
  if (records_ != window_first_ + window_count_ || window_count_ == capacity_) {
    StartWindowAt(records_);
  }
  EnsureWindow();
  const size_t slot = window_count_;
  const size_t count = std::min(most, capacity_ - slot);
  window_count_ += count;
  if (dirty_end_ == 0) dirty_first_ = slot;
  dirty_first_ = std::min(dirty_first_, slot);
  dirty_end_ = slot + count;
  records_ += count;
  return {Slots() + slot * record_size_, count * record_size_};
}

std::vector<uint8_t> RecordFile::ReadTrailingBytes() {
  RequireOpen("read");
  // Pending records must be in the file before its size is compared with the record count.
  Flush();
  const uint64_t start = records_ * record_size_;
  const uint64_t size = handle_.Size();
  // The subtraction is unsigned and would wrap if the file were shorter than its records.
  std::vector<uint8_t> bytes(static_cast<size_t>(size > start ? size - start : 0));
  if (bytes.empty()) return bytes;
  BeginHostCall("read");
  handle_.ReadAt(start, bytes);
  return bytes;
}

uint64_t RecordFile::TrailingByteCount() {
  RequireOpen("size");
  const uint64_t whole = records_ * record_size_;
  const uint64_t size = handle_.Size();
  return size > whole ? size - whole : 0;
}

// The bytes go right after the last whole record and do not change the record count, so a record
// appended later would be written over them.
void RecordFile::AppendTrailingBytes(std::span<const uint8_t> bytes) {
  RequireOpen("write");
  Flush();
  if (bytes.empty()) return;
  BeginHostCall("write");
  handle_.WriteAt(records_ * record_size_, bytes);
}

void RecordFile::Close() {
  Flush();
  handle_.Close();
  ReleaseWindow();
}

void RecordFile::Commit() {
  Flush();
  handle_.Commit();
  ReleaseWindow();
}

void RecordFile::KeepAsItIs() {
  Flush();
  handle_.KeepAsItIs();
  ReleaseWindow();
}

// The window's bytes are only ever read where a read or a write has put them, so they need no
// clearing, and a window another file let go of serves as well as a new one.
void RecordFile::EnsureWindow() {
  if (!window_) window_ = Windows().Take(kHeldRoom + capacity_ * record_size_, window_size_);
}

void RecordFile::ReleaseWindow() noexcept {
  window_count_ = 0;
  if (window_) Windows().Give(std::move(window_), window_size_);
}

// Writes the window back and starts an empty one at record `index`, to be written: past the last
// record, the end of the last page may be held back for it, and a pass that goes on in order
// past the window takes a wider one.
void RecordFile::StartWindowAt(uint64_t index) {
  const bool appends = index == records_;
  const bool in_order = appends && window_first_ + window_count_ == records_;
  Flush(appends ? PartialPage::kHold : PartialPage::kWrite);
  window_first_ = index;
  window_count_ = 0;
  if (in_order) Widen();
}

// Called where the window is empty and the pass goes on in order past a full one.
void RecordFile::Widen() {
  const size_t capacity = std::max<size_t>(1, kWideWindowBytes / record_size_);
  if (!window_ || capacity <= capacity_) return;
  assert(window_count_ == 0 && dirty_end_ == 0);
  const size_t size = kHeldRoom + capacity * record_size_;
  if (window_size_ < size) {
    size_t got = 0;
    auto wider = Windows().Take(size, got);
    std::memcpy(wider.get() + kHeldRoom - held_, Slots() - held_, held_);
    Windows().Give(std::exchange(window_, std::move(wider)), window_size_);
    window_size_ = got;
  }
  capacity_ = capacity;
}

void RecordFile::Load(uint64_t index) {
  const bool in_order = window_count_ == capacity_ && index == window_first_ + window_count_;
  Flush();
  window_count_ = 0;
  if (in_order) Widen();
  const size_t count = static_cast<size_t>(std::min<uint64_t>(capacity_, records_ - index));
  EnsureWindow();
  window_first_ = index;
  BeginHostCall("read");
  handle_.ReadAt(index * record_size_, std::span(Slots(), count * record_size_));
  window_count_ = count;
}

// One write from the first to the last record written in the window: the records between them
// that were not written go back with the bytes they were read with. Bytes held back from the
// page where the last flush ended lie right before the window's first record and go with them.
// With kHold, a replacement (a new file no one else reads while it is written) whose window
// moves on to the records after it keeps back the part of its last page, for the next flush.
void RecordFile::Flush(PartialPage partial) {
  if (dirty_end_ == 0 && held_ == 0) return;
  const uint64_t window_offset = window_first_ * record_size_;
  if (held_ > 0 && (dirty_end_ == 0 || dirty_first_ != 0)) {
    // Not followed by records written: written on their own.
    const size_t held = std::exchange(held_, 0);
    BeginHostCall("write");
    handle_.WriteAt(window_offset - held, std::span<const uint8_t>(Slots() - held, held));
  }
  if (dirty_end_ == 0) return;
  // Marked clean first: a write that failed is not tried again when the file is dropped.
  const size_t held = std::exchange(held_, 0);
  const size_t end = std::exchange(dirty_end_, 0);
  const uint8_t* const from = Slots() + dirty_first_ * record_size_ - held;
  const uint64_t offset = window_offset + dirty_first_ * record_size_ - held;
  const size_t size = (end - dirty_first_) * record_size_ + held;
  const bool appending = end == window_count_ && window_first_ + window_count_ == records_;
  size_t kept = 0;
  if (partial == PartialPage::kHold && appending && handle_.is_replacement()) {
    const uint64_t whole_pages_end = (offset + size) / kPage * kPage;
    kept = static_cast<size_t>(offset + size - std::max(whole_pages_end, offset));
  }
  if (size > kept) {
    BeginHostCall("write");
    handle_.WriteAt(offset, std::span<const uint8_t>(from, size - kept));
  }
  // The window's next first record follows the bytes kept: they go right before it, once the
  // bytes written no longer need the room.
  std::memmove(Slots() - kept, from + size - kept, kept);
  held_ = kept;
}

// Used by the destructor and the move assignment, which are noexcept: an exception leaving them
// would end the program.
void RecordFile::FlushNoThrow() noexcept {
  try {
    Flush();
  } catch (...) {
    // The run is already ending; what could not be written stays unwritten.
  }
}

// The records before the first change are copied a window at a time, each read and each write
// of the host coming where a copy record by record would make it.
void RecordRewrite::Add(uint64_t index, std::span<const uint8_t> record, bool changed) {
  if (changed && !rewritten_) {
    rewritten_ = RecordFile::CreateReplacement(original_.path(), original_.record_size());
    const size_t size = original_.record_size();
    for (uint64_t i = 0; i < index;) {
      const std::span<const uint8_t> read =
          original_.ReadRecords(i, static_cast<size_t>(std::min<uint64_t>(index - i, SIZE_MAX)));
      for (size_t done = 0; done < read.size();) {
        const std::span<uint8_t> room = rewritten_->AppendRecords((read.size() - done) / size);
        std::memcpy(room.data(), read.data() + done, room.size());
        done += room.size();
      }
      i += read.size() / size;
    }
  }
  if (rewritten_) rewritten_->Append(record);
}

std::span<uint8_t> RecordRewrite::AppendRecords(size_t most) {
  assert(rewritten_);
  return rewritten_->AppendRecords(most);
}

// Returns false when no record changed, leaving the original file as it is and still open.
bool RecordRewrite::Commit() {
  if (!rewritten_) return false;
  // The bytes after the last whole record are carried over too, which needs the original still
  // open.
  rewritten_->AppendTrailingBytes(original_.ReadTrailingBytes());
  rewritten_->Commit();
  rewritten_.reset();
  original_.Close();
  return true;
}

}  // namespace brdshufl::host
