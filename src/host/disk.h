// Files and directories by their resolved host paths, as the undo material is made and put back
// with them. Every operation that changes something is one file operation for the fault seam,
// and is on disk (flushed) when it returns where its contract says so. Failures throw RunError
// with the location "KIND PATH".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/checksum.h"

namespace brdshufl::host {

// What the host says of an entry; no file operation.
struct EntryInfo {
  uint64_t Size = 0;
  uint32_t Mode = 0;  // permission bits
  uint32_t Uid = 0;
  uint32_t Gid = 0;
  int64_t MtimeSeconds = 0;
  int64_t MtimeNanoseconds = 0;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Links = 0;
  uint64_t Blocks = 0;  // 512-byte blocks in use
  bool Directory = false;
};

// The entry `path` names (a symbolic link followed), or nullopt when there is none.
std::optional<EntryInfo> Inspect(const std::string& path);

// The file `path` (a resolved path) as a descriptor of the run told of it when the run opened
// it (OpenedInfoAt), else as Inspect tells of it now: for counts made before the run changes
// anything, where the run's own opens already told what the file is. No file operation.
std::optional<EntryInfo> InspectAsOpened(const std::string& path);

// What the host says of the entry `path` (a symbolic link followed), or why it cannot say: there
// is no such entry (`missing`), or another failure (permission denied, an I/O error) with its
// errno value in `error`. No file operation.
struct EntryLookup {
  std::optional<EntryInfo> Info;
  bool Missing = false;
  int Error = 0;
};
EntryLookup LookUp(const std::string& path);

// Whether `path` names a plain file itself: not a symbolic link, a directory or a device. No
// file operation.
bool IsPlainFile(const std::string& path);

// The directory part of `path` ("/" for a file in the root).
std::string ParentOf(const std::string& path);
// The last component of `path`.
std::string BaseNameOf(const std::string& path);
// The last component of `path` as DOS stores a name, a-z in upper case (the name on the screen).
std::string DosNameOf(const std::string& path);

// Creates the directory `path`. Throws RunError (location "mkdir PATH").
void MakeDirectory(const std::string& path);

// Makes `link` a second name of the file `target`. Returns 0, or the errno value of the failure;
// nothing is made then.
int TryLink(const std::string& target, const std::string& link);

// Copies the file `from` (a symbolic link is not followed: it fails) to the new file `to`, mode
// 0600 or, given `keep`, with its permission bits, owner and group (where the process may set
// them) and modification time, set through the open file; flushed. Returns the checksum of its
// bytes. Throws RunError (location "copy FROM" or "copy TO").
util::Checksum CopyFile(const std::string& from, const std::string& to,
                        const EntryInfo* keep = nullptr);

// Renames `from` to `to`, replacing a file `to` (never erasing it first). Throws RunError
// (location "rename FROM").
void RenameEntry(const std::string& from, const std::string& to);

// Erases the file `path`; one that does not exist is no failure. Throws RunError (location
// "erase PATH").
void RemoveFileIfThere(const std::string& path);

// Erases the directory `path` with everything in it; one that does not exist is no failure.
// Throws RunError (location "erase PATH").
void RemoveTree(const std::string& path);

// Flushes the entries of the directory `path` to disk. Throws RunError (location "sync PATH").
void SyncDirectory(const std::string& path);

// Writes `text` as the new file `path` through a temporary file beside it, flushed and renamed
// into place, then flushes the directory. Throws RunError.
void WriteFileDurably(const std::string& path, const std::string& text);

// Adds `text` at the end of the existing file `path` and flushes it. Throws RunError; what was
// written of `text` is then cut off again where the host lets it.
void AppendDurably(const std::string& path, const std::string& text);

// The whole file `path`. Throws RunError (location "read PATH").
std::string ReadWholeFile(const std::string& path);

// The size and checksum of the whole file `path`. Throws RunError (location "read PATH").
struct Digest {
  uint64_t Size = 0;
  uint64_t Checksum = 0;
};
Digest DigestOf(const std::string& path);

// Gives the file `path` the permission bits `mode`, where the process may the owner `uid` and
// group `gid`, and the modification time given, all through the open file: a symbolic link is
// not followed, and anything but a plain file is refused. Throws RunError (location "restore
// PATH") when the file does not open or the mode or the time cannot be set.
void SetEntryInfo(const std::string& path, const EntryInfo& info);

// The room the file system of the directory `path` has left for the effective user: bytes
// and inodes. One file operation ("room PATH"); a failure injected there reads as no room at
// all. nullopt when the host cannot tell.
struct Room {
  uint64_t Bytes = 0;
  uint64_t Inodes = 0;
  uint64_t BlockSize = 0;
};
std::optional<Room> RoomOf(const std::string& path);

// A number that tells one run from another: the time mixed with random bytes of the host, where
// it has them. No file operation; cannot fail.
uint64_t NewRunId();

// Whether protected hard links may refuse the effective user a link to a file of the user
// `owner`: a user other than the owner, without privileges. Never on Windows, where links
// follow the access rights.
bool LinkMayBeRefused(uint32_t owner);

// Whether the file system of the directory `dir` says that it makes no hard links (Windows: a
// volume without FILE_SUPPORTS_HARD_LINKS, such as FAT and exFAT). False where it cannot tell.
bool LinksUnsupported(const std::string& dir);

// The names in the directory `path`, without "." and "..". Throws RunError (location
// "search PATH").
std::vector<std::string> NamesIn(const std::string& path);

}  // namespace brdshufl::host
