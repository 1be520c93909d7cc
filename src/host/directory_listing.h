// The names a directory holds, as the matching of DOS names against them needs: every name is
// looked for ignoring letter case, so a path's resolution reads each directory on the way. A
// directory's names are read once and kept for as long as the directory shows no sign of
// change, so that opening many files of one large directory does not read it again and again.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace brdshufl::host {

// The names of the entries of directory `dir` that equal `name` ignoring ASCII letter case,
// "." and ".." never among them. The names of `dir` are read again when the directory has
// changed since they were read (its identity, times or size differ), or when they were read so
// soon after its last change that a later change could hide within the resolution of its
// times. Sets `error` to 0, or to the errno value when `dir` cannot be read (no names then).
// `known`, when given, is what stat() told of `dir` just before, so that it is not asked again.
std::vector<std::string> EntriesMatchingIgnoringCase(const std::string& dir, std::string_view name,
                                                     int& error,
                                                     const struct stat* known = nullptr);

// True when `a` and `b` are equal ignoring ASCII letter case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace brdshufl::host
