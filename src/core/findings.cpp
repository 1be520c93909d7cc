/*
 * Gathers the problems a check finds and words the recurring ones: a name that matches several
 * directory entries, and a file cut off inside a record. Both go through Add, which still counts a
 * finding when it no longer stores it.
 */
#include "core/findings.h"

#include "util/ascii_case.h"

namespace brdshufl {
namespace {

// "a", "a And b", "a, b And c".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " And " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

void Findings::Add(std::string file, std::string where, std::string problem) {
  ++count_;
  if (kept_.size() < kMaxKept)
    kept_.push_back({std::move(file), std::move(where), std::move(problem)});
}

void Findings::AddNameClash(const host::NameClash& clash) {
  std::string key = clash.Dir;
  // The NUL, which no file name can hold, keeps the parts apart, so different sets of matches
  // cannot run together into the same key.
  for (const std::string& match : clash.Matches) key += '\0' + match;
  if (!clashes_.insert(std::move(key)).second) return;
  Add(util::AsciiUpper(clash.Name), {},
      "Entries " + Listed(clash.Matches) + " Of " + clash.Dir +
          " Match It Ignoring Letter Case: On DOS They Are One File, And A Run Stops On Them");
}

std::string RecordWhere(uint64_t index) { return "Record " + std::to_string(index + 1); }

std::string Quoted(std::string_view text) { return '"' + std::string(text) + '"'; }

void CheckWholeRecords(host::RecordFile& file, std::string_view name, Findings& findings) {
  const uint64_t partial = file.TrailingByteCount();
  if (partial == 0) return;
  // The count of whole records, used as an index from 0, points at the partial one: after 3 whole
  // records it is Record 4.
  findings.Add(std::string(name), RecordWhere(file.Count()),
               "Holds Only " + std::to_string(partial) + " Of Its " +
                   std::to_string(file.record_size()) +
                   " Bytes: The File Ends In A Partial Record");
}

}  // namespace brdshufl
