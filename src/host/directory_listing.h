// The names a directory holds, as the matching of DOS names against them needs: every name is
// looked for ignoring letter case, so a path's resolution reads each directory on the way. A
// directory's names are read once and kept for as long as the directory shows no sign of
// change, so that opening many files of one large directory does not read it again and again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/native_fs.h"

namespace brdshufl::host {

// The names of the entries of directory `dir` that equal `name` ignoring ASCII letter case,
// "." and ".." never among them. The names of `dir` are read again when the directory has
// changed since they were read (its identity, times or size differ), or when they were read so
// soon after its last change that a later change could hide within the resolution of its
// times. Sets `error` to 0, or to the errno value when `dir` cannot be read (no names then).
// `known`, when given, is what the host told of `dir` just before, so that it is not asked again.
std::vector<std::string> EntriesMatchingIgnoringCase(const std::string& dir, std::string_view name,
                                                     int& error,
                                                     const native::Status* known = nullptr);

// The run's own changes to the names of a directory, made to the entry `path` names: the kept
// names of its directory follow them, so that the run's own work (a new file written beside the
// old one, then renamed over it) does not make every later lookup read the directory again.
// Names kept for a directory other than the one `path` names as written are left to the next
// lookup, which reads them again. Another program that changes the directory while the run
// does, within the resolution of its times, may then go unseen until the directory changes
// again; an import runs while the BBS and its tools are down.
void NoteNameAdded(const std::string& path);
void NoteNameRemoved(const std::string& path);
// Both, for a rename from `from` to `to`.
void NoteNameMoved(const std::string& from, const std::string& to);

// True when `a` and `b` are equal ignoring ASCII letter case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace brdshufl::host
