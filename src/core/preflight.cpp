#include "core/preflight.h"

#include "host/file_handle.h"
#include "host/file_system.h"
#include "host/run_end.h"

namespace brdshufl {

void Preflight::RequireReplaceable(const host::HostPath& target) {
  Add([target] { host::FileHandle::CheckReplaceable(target); });
}

void CheckOpensForReadWrite(const host::HostPath& path) {
  host::FileHandle file;
  const int error = host::FileHandle::Open(path, host::FileHandle::Access::kReadWrite, file);
  if (error != 0) throw RunError(error, "open " + path.text);
}

void Preflight::RequireOpens(const host::HostPath& path) {
  Add([path] { CheckOpensForReadWrite(path); });
}

void Preflight::RequireDirectoryWritable(const host::HostPath& dir, std::string location) {
  Add([dir, location = std::move(location)] {
    if (const int error = host::ProbeDirectory(dir); error != 0) throw RunError(error, location);
  });
}

void Preflight::Run() const {
  for (const Check& check : checks_) check();
}

}  // namespace brdshufl
