// Windows keeps no lock of this kind on a directory here yet: every run goes on as on a file
// system without locks, and says so.
#include "host/directory_lock.h"
#include "host/file_seam.h"

namespace brdshufl::host {

LockResult LockDirectory(const HostPath& dir, LockKind /*kind*/, DirectoryLock& /*held*/) {
  if (dir.unmapped_drive != 0) return LockResult::kNoDirectory;
  BeginFilteredOperation("lock", RealPathOf(dir));
  return LockResult::kUnsupported;
}

}  // namespace brdshufl::host
