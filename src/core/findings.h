// What the check of an installation (/V) finds: each inconsistency between its files, with the
// file it is in, the record, line or field, and what is wrong, in the order the checks find them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/path.h"
#include "host/record_file.h"

namespace brdshufl {

struct Finding {
  std::string File;     // as the program names it ("MSGIDX.BBS"), or a menu file's own name
  std::string Where;    // the record, line or field ("Record 12"); empty for the file as a whole
  std::string Problem;  // what is wrong, in the program's words
};

// The findings of a check, in the order they were added. Past kMaxKept findings (more than the
// files of a BBS within its own limits can give: a file of garbage) they are counted, not kept.
class Findings {
 public:
  static constexpr size_t kMaxKept = 250'000;

  void Add(std::string file, std::string where, std::string problem);
  // Adds the finding for `clash`, on its name in upper case, unless the same clash was added
  // before (a run would stop on it wherever it meets it).
  void AddNameClash(const host::NameClash& clash);

  // The findings kept, the first kept().size() of all added.
  const std::vector<Finding>& kept() const { return kept_; }
  // How many were added.
  uint64_t count() const { return count_; }

 private:
  std::vector<Finding> kept_;
  uint64_t count_ = 0;
  std::set<std::string> clashes_;
};

// "Record N" for the record at `index` (from 0): the findings count records from 1.
std::string RecordWhere(uint64_t index);

// `text` between double quotes, as the findings quote names and data.
std::string Quoted(std::string_view text);

// Adds a finding on the file `name` when `file` holds bytes after its last whole record: a
// record cut short. Throws RunError when the size cannot be taken.
void CheckWholeRecords(host::RecordFile& file, std::string_view name, Findings& findings);

}  // namespace brdshufl
