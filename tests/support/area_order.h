// Helpers for the end-to-end tests of the area export and import: the expected bytes of the
// work files and of a rebuilt MSGCFG.DAT, screen checks, and whole-tree copies of an
// installation.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/e2e.h"

namespace brdshufl::e2e {

// `lines` as DOS text: each line, the last included, followed by CR LF.
std::string DosText(const std::vector<std::string>& lines);

// The lines of a DOS text file: split at LF, with the CR before each LF dropped.
std::vector<std::string> DosLines(std::string_view text);

// 200 names "Area 1" ... "Area 200", with "" in the slots of `empty_boards` (1-based).
std::vector<std::string> NumberedNames(const std::vector<int>& empty_boards = {});

// The bytes of record `index` (from 0) of a file of AreaConfigRecords.
std::string RecordOf(std::string_view file, size_t index);

// What the import makes of the area file `old_file`: the records at the 0-based indexes
// `order`, then copies of record 199 with its name length set to 0, up to 200 records.
std::string RebuiltAreaFile(std::string_view old_file, const std::vector<size_t>& order);

// The 0-based indexes of the records of `file` whose name is not empty, in file order.
std::vector<size_t> NamedRecords(std::string_view file);

// Success when one line of the screen `out` is exactly `line`; the failure shows the screen.
::testing::AssertionResult ScreenHasLine(const std::string& out, const std::string& line);
// Success when the screen `out` shows exactly `lines`, one after the other.
::testing::AssertionResult ScreenHasLines(const std::string& out,
                                          const std::vector<std::string>& lines);

// The names of entries below `dir` (at any depth) that are temporary files of a replacement or
// of a directory probe.
std::vector<std::string> LeftoverTemporaryFiles(const std::string& dir);

// Every file below `dir` with its bytes, named by its path relative to `dir`; the undo material
// an import leaves (BRDSHUFL.UND) is no file of the installation and is left out.
using TreeCopy = std::vector<std::pair<std::string, std::string>>;
TreeCopy CopyTree(const std::string& dir);
// Makes the tree below `dir` hold exactly the files of `copy`; its directories stay, but for
// undo material, which goes.
void RestoreTree(const std::string& dir, const TreeCopy& copy);
// The names of the files that `before` and `after` do not hold with the same bytes.
std::vector<std::string> DifferingFiles(const TreeCopy& before, const TreeCopy& after);

// The inode and the permission bits of a file, to see that it was never replaced.
struct FileIdentity {
  ino_t inode = 0;
  mode_t mode = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path);

// Run options that set the environment variables `env`.
RunOptions WithEnv(std::vector<std::pair<std::string, std::string>> env);

// Names a case of a parameterised test by its `label`.
template <typename Case>
std::string CaseLabel(const ::testing::TestParamInfo<Case>& param) {
  return param.param.label;
}

}  // namespace brdshufl::e2e
