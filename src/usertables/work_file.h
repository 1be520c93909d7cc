// The work file COMBINED.TMP of the combined-area step: created empty, then erased by the step
// that made it.
#pragma once

#include <cstddef>
#include <optional>

#include "host/path.h"
#include "host/record_file.h"

namespace brdshufl {

// A work file of records. When the step ends before it erases or renames the file (a failure
// or an operator break), the file the work file stands in for is still whole, so the work file
// holds nothing of value: it is removed.
class WorkFile {
 public:
  // Creates `path` empty, replacing a file of that name. Throws RunError on failure.
  WorkFile(const host::HostPath& path, size_t record_size);
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  host::RecordFile& records() { return *file_; }
  // Closes the file and opens it again, to be read from its first record. Throws RunError.
  void Reopen();
  // Closes and erases the file. Throws RunError.
  void Erase();

 private:
  host::HostPath path_;
  size_t record_size_;
  std::optional<host::RecordFile> file_;
  bool finished_ = false;
};

}  // namespace brdshufl
