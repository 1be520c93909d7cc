// One run at a time: an advisory lock on a directory, taken without waiting and held for as long
// as its DirectoryLock lives. The kernel drops it when the process ends, however it ends, so a
// killed run leaves none behind.
#pragma once

#include "host/fd.h"
#include "host/path.h"

namespace brdshufl::host {

// A shared lock lets other shared ones be taken beside it; an exclusive one lets none.
enum class LockKind { kShared, kExclusive };

enum class LockResult {
  kTaken,        // the lock is held
  kBusy,         // another process holds a lock that excludes this one
  kUnsupported,  // the file system keeps no such locks (NFS, some shares): none is held
  kNoDirectory,  // the directory (or one on the way to it) does not exist: none is held
};

// A lock taken by LockDirectory; moving it moves the lock, destroying it drops the lock.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  bool held() const { return fd_.valid(); }

 private:
  friend LockResult LockDirectory(const HostPath& dir, LockKind kind, DirectoryLock& held);
  explicit DirectoryLock(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

// Tries once to lock the directory `dir` (resolved as any path, opened read-only) with `kind`,
// never waiting; on kTaken `held` holds the lock. A directory that cannot be opened for a reason
// other than not existing, and a lock refused for any reason but another holder, count as
// kUnsupported. Passes the fault seam as the operation "lock DIR" when a plan's filter picks it
// (host::BeginFilteredOperation), which throws OperatorBreak when a break was requested; throws
// nothing else.
LockResult LockDirectory(const HostPath& dir, LockKind kind, DirectoryLock& held);

}  // namespace brdshufl::host
