// The names a directory holds, as the matching of DOS names against them needs: every name is
// looked for ignoring letter case, so a path's resolution reads each directory on the way. A
// directory's names are read once per run and kept, following the run's own changes, so that
// each path costs its directories' look-ups only the first time and opening many files of one
// large directory does not read it again and again. An import runs while the BBS and its tools
// are down: another program that changes a directory while the run does is not looked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/native_fs.h"

namespace brdshufl::host {

// The names of the entries of directory `dir` that equal `name` ignoring ASCII letter case,
// "." and ".." never among them, from the names kept of `dir` (read the first time). Sets
// `error` to 0, or to the errno value when `dir` cannot be read (no names then, and nothing
// kept).
std::vector<std::string> EntriesMatchingIgnoringCase(const std::string& dir, std::string_view name,
                                                     int& error);

// As EntriesMatchingIgnoringCase, without a copy of the names: how many entries match, and one
// of them (nullptr when none does), valid until the run changes a name or reads a directory.
// `known`, when given, is what the host told of `dir` just before, so that it is not asked again.
struct NameMatches {
  size_t Count = 0;
  const std::string* Any = nullptr;
};
NameMatches MatchIgnoringCase(const std::string& dir, std::string_view name, int& error,
                              const native::Status* known = nullptr);

// The names of the entries of directory `dir`, "." and ".." never among them, in no particular
// order, from the names kept of `dir` (read the first time). Sets `error` as
// EntriesMatchingIgnoringCase does.
std::vector<std::string> EntriesOf(const std::string& dir, int& error);

// What the kept names of its directory tell of the entry `path` (a resolved path): whether it
// is a symbolic link, as the listing said; kUnknown when no listing is kept or it did not say.
native::EntryKind KeptEntryKind(const std::string& path);

// Whether the kept names of its directory tell that there is no entry `path` (a resolved path):
// none matches its last name, even ignoring letter case. False when no listing is kept.
bool KeptListingLacks(const std::string& path);

// The run's own changes to the names of a directory, made to the entry `path` names: the kept
// names of its directory follow them, so that the run's own work (a new file written beside the
// old one, then renamed over it) does not make a later lookup read the directory again; what
// was kept of a directory at `path` itself, and below it, is dropped.
void NoteNameAdded(const std::string& path);
void NoteNameRemoved(const std::string& path);
// Both, for a rename from `from` to `to`.
void NoteNameMoved(const std::string& from, const std::string& to);
// How many of the run's own changes to names were noted so far.
uint64_t OwnNameChanges();

// The real path of the directory `path` (absolute, entered on the way of a resolution) as kept
// by KeepDirectory in this run, or nullptr.
const std::string* KeptDirectory(std::string_view path);
void KeepDirectory(const std::string& path, const std::string& real);

// The file the resolved path `path` names once a symbolic link in its place is followed, as
// found in this run, or nullptr; kept like the listings and dropped when the run itself changes
// the name.
const std::string* KeptFinalPath(const std::string& path);
void KeepFinalPath(const std::string& path, const std::string& final_path);

// What the run knows of a file through a descriptor it holds open on the resolved path `path`:
// what the descriptor told of it as it opened, and whether every such open lets the run write
// the file. Counted per descriptor; dropped when the last one closes or the run itself changes
// the name, as a descriptor then no longer stands for the name.
struct OpenedFile {
  size_t Descriptors = 0;
  bool Writable = false;
  native::Status Info;
};
void NoteOpened(const std::string& path, bool writable, const native::Status& info);
void NoteClosed(const std::string& path);
const OpenedFile* OpenedFileAt(const std::string& path);

// Whether the run opened the file at the resolved path `path` for writing and it is still the
// file `info` tells of, with the owner, group and permission bits it had: the same device and
// inode. (Its change time moves with the undo material's link of it.) Kept when the last
// descriptor of such an open closes; dropped like the open files.
bool OpenedForWritingAsIs(const std::string& path, const native::Status& info);

// What a descriptor of the run told of the file at the resolved path `path` as the run opened
// it: while one is open (the last open's answer), or after an open for writing closed, until
// the run itself changes the name; nullptr otherwise.
const native::Status* OpenedInfoAt(const std::string& path);

// Drops every kept listing, directory, path and open file, as at the start of a run.
void ForgetDirectories();

// True when `a` and `b` are equal ignoring ASCII letter case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace brdshufl::host
