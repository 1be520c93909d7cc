/*
 * Queues checks as closures and runs them later in the order they were added. The Require methods
 * touch no file themselves; a failure surfaces only in Run, where the first exception keeps the
 * remaining checks from running.
 */
#include "core/preflight.h"

#include "host/file_handle.h"
#include "host/file_system.h"
#include "host/run_end.h"

namespace brdshufl {

void Preflight::RequireReplaceable(const host::HostPath& target) {
  Add([target] { host::FileHandle::CheckReplaceable(target); });
}

void CheckOpensForReadWrite(const host::HostPath& path, host::RecordAccess access) {
  const int error = host::FileHandle::CheckOpens(path, host::FileAccessOf(access));
  if (error != 0) throw RunError(error, host::FileLocation("open", path));
}

void Preflight::RequireOpens(const host::HostPath& path) {
  Add([path, access = access_] { CheckOpensForReadWrite(path, access); });
}

void Preflight::RequireDirectoryWritable(const host::HostPath& file, std::string_view kind) {
  // The kind is copied into a string because the closure outlives this call, and the text behind
  // the view may be gone by the time Run is called.
  Add([file, kind = std::string(kind)] {
    const host::ResolvedPath resolved = host::ResolvePath(file, kind);
    const std::string location = kind + " " + resolved.Path;
    if (resolved.Error != 0) throw RunError(resolved.Error, location);
    if (const int error = host::ProbeDirectory(resolved.Directory()); error != 0) {
      throw RunError(error, location);
    }
  });
}

void Preflight::Run() const {
  for (const Check& check : checks_) check();
}

}  // namespace brdshufl
