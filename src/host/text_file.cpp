/*
 * Reads and writes DOS text through FileHandle. A reader loads the whole file when it is opened,
 * cuts it to its DOS text body and then hands out lines from memory. A writer gathers text in a
 * buffer, which goes to the file once it is large enough, or at Flush, Close or Commit. The Try
 * functions hand an opening error back through `error`, where their counterparts throw RunError
 * with the location.
 */
#include "host/text_file.h"

#include <span>
#include <utility>

#include "host/file_seam.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

// A threshold, not a limit: a buffer of 65,530 bytes given 20 more goes out as one write of
// 65,550.
constexpr size_t kWriteBuffer = 64 * 1024;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

TextReader::TextReader(FileHandle handle, std::string text)
    : handle_(std::move(handle)), text_(std::move(text)) {
  // Only the length of the body is used, so the body has to be a prefix of the text; ReadLine
  // never sees what follows it.
  text_.resize(util::DosTextBody(text_).size());
}

TextReader TextReader::Open(const HostPath& path) {
  int error = 0;
  auto reader = TryOpen(path, error);
  if (!reader) throw RunError(error, FileLocation("open", path));
  return std::move(*reader);
}

std::optional<TextReader> TextReader::TryOpen(const HostPath& path, int& error) {
  FileHandle handle;
  error = FileHandle::Open(path, FileHandle::Access::kReadOnly, handle);
  if (error != 0) return std::nullopt;
  const uint64_t size = handle.Size();
  // A 32-bit program cannot hold a file past its address space.
  if (size > std::string().max_size()) throw RunError(kHeapOverflow, "read " + handle.path().Text);
  std::string text(static_cast<size_t>(size), '\0');
  // The whole file counts as one read for the fault seam, whatever its size.
  if (const int injected = BeginFileOperation("read", handle.path().Text); injected != 0) {
    handle.Fail("read", injected, IoKind::kRead);
  }
  handle.ReadAt(0, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  return TextReader(std::move(handle), std::move(text));
}

bool TextReader::ReadLine(std::string& line) {
  std::string_view next;
  if (!util::NextDosLine(text_, pos_, next)) return false;
  line.assign(next);
  return true;
}

void TextReader::Close() { handle_.Close(); }

TextWriter::TextWriter(FileHandle handle) : handle_(std::move(handle)) {}

TextWriter::~TextWriter() {
  if (handle_.is_replacement()) return;  // abandoned: nothing of it is kept
  try {
    Flush();
  } catch (...) {
    // The run is already ending; what could not be written stays unwritten.
  }
}

TextWriter TextWriter::Create(const HostPath& path) {
  int error = 0;
  auto writer = TryCreate(path, error);
  if (!writer) throw RunError(error, FileLocation("create", path));
  return std::move(*writer);
}

std::optional<TextWriter> TextWriter::TryCreate(const HostPath& path, int& error) {
  FileHandle handle;
  error = FileHandle::Create(path, handle);
  if (error != 0) return std::nullopt;
  return TextWriter(std::move(handle));
}

TextWriter TextWriter::OpenAppend(const HostPath& path) {
  FileHandle handle;
  if (const int error = FileHandle::Open(path, FileHandle::Access::kAppend, handle); error != 0) {
    throw RunError(error, FileLocation("open", path));
  }
  return TextWriter(std::move(handle));
}

TextWriter TextWriter::CreateReplacement(const HostPath& target) {
  return TextWriter(FileHandle::BeginReplacement(target));
}

std::optional<TextWriter> TextWriter::TryCreateReplacement(const HostPath& target, int& error) {
  FileHandle handle;
  error = FileHandle::TryBeginReplacement(target, handle);
  if (error != 0) return std::nullopt;
  return TextWriter(std::move(handle));
}

// Refuses text before it enters the buffer when the handle is not open. Flush returns silently in
// that state, so the text would otherwise be lost unnoticed.
void TextWriter::Begin() {
  if (!handle_.is_open()) throw RunError(kFileNotOpen, "write " + path().Text);
}

void TextWriter::Write(std::string_view text) {
  Begin();
  buffer_ += text;
  if (buffer_.size() >= kWriteBuffer) Flush();
}

void TextWriter::WriteLine(std::string_view text) {
  Begin();
  buffer_ += text;
  buffer_ += util::kDosLineEnd;
  if (buffer_.size() >= kWriteBuffer) Flush();
}

void TextWriter::Flush() {
  if (buffer_.empty() || !handle_.is_open()) return;
  // Taken out first: a write that failed is not tried again when the writer is dropped.
  const std::string pending = std::exchange(buffer_, {});
  if (const int injected = BeginFileOperation("write", path().Text); injected != 0) {
    handle_.Fail("write", injected, IoKind::kWrite);
  }
  handle_.WriteAt(written_, Bytes(pending));
  // Moved on only after WriteAt has returned, so a write that throws leaves the offset as it was.
  written_ += pending.size();
}

void TextWriter::Close() {
  // Flushed here and not left to the destructor, which swallows exceptions: a failed last write
  // reaches the caller.
  Flush();
  handle_.Close();
}

void TextWriter::Commit() {
  // The buffered tail has to be in the file before the handle commits it.
  Flush();
  handle_.Commit();
}

}  // namespace brdshufl::host
