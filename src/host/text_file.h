// DOS text files: read as lines that end at a line feed (with an optional carriage return
// before it) up to a Ctrl-Z or the end of the file; written with a carriage return and a line
// feed after each line. Lines may have any length. A file is read whole when it is opened and
// written through a buffer; for the fault seam, each read and each write of the host counts as
// one file operation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/file_handle.h"
#include "host/path.h"
#include "util/dos_text.h"

namespace brdshufl::host {

class TextReader {
 public:
  // Opens the existing text file `path` for reading and reads it. Throws RunError on failure.
  static TextReader Open(const HostPath& path);
  // As Open; when the file cannot be opened returns nullopt and sets `error` to the DOS error
  // number. A failure to read it throws RunError.
  static std::optional<TextReader> TryOpen(const HostPath& path, int& error);

  TextReader(TextReader&&) noexcept = default;
  TextReader& operator=(TextReader&&) noexcept = default;

  // Sets `line` to the next line and returns true; returns false at the end of the text.
  bool ReadLine(std::string& line);
  // Closes the file. Throws RunError on failure.
  void Close();
  const HostPath& path() const { return handle_.path(); }

 private:
  TextReader(FileHandle handle, std::string text);

  FileHandle handle_;
  std::string text_;  // the file up to its Ctrl-Z
  size_t pos_ = 0;
};

class TextWriter {
 public:
  // Creates `path` empty, replacing a file of that name. Throws RunError on failure.
  static TextWriter Create(const HostPath& path);
  // As Create; on failure returns nullopt and sets `error` to the DOS error number.
  static std::optional<TextWriter> TryCreate(const HostPath& path, int& error);
  // Opens the existing file `path` to add lines at its end. Throws RunError on failure.
  static TextWriter OpenAppend(const HostPath& path);
  // Starts a new, empty file that replaces the whole of `target` on Commit (FileHandle).
  static TextWriter CreateReplacement(const HostPath& target);
  // As CreateReplacement; on failure returns nullopt and sets `error` to the DOS error number.
  static std::optional<TextWriter> TryCreateReplacement(const HostPath& target, int& error);

  TextWriter(TextWriter&&) noexcept = default;
  TextWriter& operator=(TextWriter&&) noexcept = default;
  // Writes out what is buffered (failures are not reported) and closes the file; a
  // replacement not committed is abandoned.
  ~TextWriter();

  // Adds `text` to the current line. Throws RunError.
  void Write(std::string_view text);
  // Adds `text` and a line end. Throws RunError.
  void WriteLine(std::string_view text = {});
  // Writes out what is buffered and closes the file. Throws RunError.
  void Close();
  // Replacement only: writes everything and renames the file over its target. Throws RunError.
  void Commit();
  const HostPath& path() const { return handle_.path(); }

 private:
  explicit TextWriter(FileHandle handle);
  void Flush();
  void Begin();

  FileHandle handle_;
  std::string buffer_;
  uint64_t written_ = 0;
};

}  // namespace brdshufl::host
