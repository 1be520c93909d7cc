// Support for the tests of crash safety and the undo: a sample installation with a pristine
// copy to go back to, the state of its files, its undo material and its temporary files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e.h"

namespace brdshufl::e2e {

// One file as a test compares it.
struct FileFacts {
  std::string bytes;
  mode_t mode = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileFacts&) const = default;
};

// "NAME mode MODE mtime TIME (N bytes)", for a failure's message.
void PrintTo(const FileFacts& facts, std::ostream* os);

// Every file of an installation (the QuickBBS tree), by its path below it: all but MSGCFG.OLD,
// which the export writes, the undo material and temporary files.
using InstallationFiles = std::map<std::string, FileFacts>;

// The bytes of each file only, for comparing with what a run made.
std::map<std::string, std::string> BytesOf(const InstallationFiles& files);

// One entry of a tree, a directory's included: its type and permission bits, size and
// modification time, and a file's bytes or a link's target.
struct EntryFacts {
  mode_t mode = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  std::string bytes;
  bool operator==(const EntryFacts&) const = default;
};
void PrintTo(const EntryFacts& facts, std::ostream* os);

// Every entry below `dir` and `dir` itself ("."), by its path relative to `dir`.
using TreeFacts = std::map<std::string, EntryFacts>;
TreeFacts EveryEntry(const std::string& dir);

// What a directory holds of undo material.
enum class MaterialState { kNone, kUnarmed, kArmed, kComplete, kUndoStarted };
const char* MaterialName(MaterialState state);

// A sample installation written by the generator below a TempDir, with a copy of it as
// written to go back to.
class SampleCase {
 public:
  SampleCase(const TempDir& dir, const std::vector<std::string>& sample_args);

  const std::string& root() const { return root_; }
  std::string quick() const { return root_ + "/QBBS"; }
  std::string work() const { return root_ + "/WORK"; }

  // Runs brdshufl in the work directory with QUICK set, and `env` over that.
  RunResult Run(const std::vector<std::string>& args,
                std::vector<std::pair<std::string, std::string>> env = {}) const;
  // Puts the whole tree back as it was written, or as `Keep` last kept it.
  void Restore() const;
  // Keeps the tree as it is now to go back to with Restore.
  void Keep();

  InstallationFiles Files() const;
  MaterialState Material() const;
  // A known fault of the Windows program: stopped by a failure or a break while it makes or
  // removes its undo material, it can leave the material directory behind, emptied or renamed
  // aside to be dropped, which the next run that changes the installation tidies up. For the
  // Windows program this removes those leftovers, so that a test can check the rest; for the
  // Linux program it does nothing.
  void DropWindowsMaterialLeftovers() const;
  // Temporary files of replacements and steps, and undo material set aside, anywhere below the
  // root.
  std::vector<std::string> TemporaryFiles() const;

 private:
  std::string root_;
  std::string kept_;
};

// The sweeps, which stop a full /C at each of its operations in turn: why they do not run in
// this build (empty when they do), and the small sample installation they run on.
std::string SweepSkipReason();
const std::vector<std::string>& SweepSampleArgs();

// The number of operations a trace on standard error counted.
uint64_t CountedOperations(const std::string& err);

}  // namespace brdshufl::e2e
