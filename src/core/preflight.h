// The import's preflight: before anything is changed, every step of the pipeline makes sure
// that it will be able to do its work, so that a file that will not open, or a directory that
// takes no new file, stops the run while the installation is still as it was.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "host/path.h"
#include "host/record_file.h"

namespace brdshufl {

class Preflight {
 public:
  using Check = std::function<void()>;

  // With `access` kAskWrite (the preview), every check asks the host without opening anything
  // for writing; otherwise a file that will be rewritten is opened for reading and writing.
  explicit Preflight(host::RecordAccess access = host::RecordAccess::kReadWrite)
      : access_(access) {}

  host::RecordAccess access() const { return access_; }

  // Adds a check; it throws (RunError, or Halt after its step's own report) when the step it
  // stands for could not run.
  void Add(Check check) { checks_.push_back(std::move(check)); }
  // The file `target` will be replaced whole: it opens for writing when it exists, and its
  // directory takes a new file. Fails as the replacement would.
  void RequireReplaceable(const host::HostPath& target);
  // The existing file `path` will be rewritten in place: it opens for reading and writing.
  void RequireOpens(const host::HostPath& path);
  // The file `file` will be created or erased (`kind`, "create" or "erase") in its directory:
  // its name resolves, and the directory takes a new file. Fails with the error the host
  // gives, reported at "KIND FILE"; a clash of names stops the run (host::AmbiguousPathError).
  void RequireDirectoryWritable(const host::HostPath& file, std::string_view kind);

  // Runs the checks in the order they were added; the first failure propagates.
  void Run() const;

 private:
  host::RecordAccess access_;
  std::vector<Check> checks_;
};

// Throws RunError (location "open PATH", the real path) when the existing file `path` does not
// open for reading and writing, as a step that rewrites it opens it; with `access` kAskWrite
// the host is only asked, and nothing is opened for writing.
void CheckOpensForReadWrite(const host::HostPath& path, host::RecordAccess access);

}  // namespace brdshufl
