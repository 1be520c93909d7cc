// The import's message-base steps: every header follows its area to the area's new board
// number, the headers of dropped areas are marked deleted, and the three index files are
// regenerated from the headers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/area_map.h"
#include "core/console.h"
#include "core/installation.h"
#include "core/preflight.h"
#include "core/step_plan.h"
#include "host/record_file.h"
#include "msgbase/msg_index.h"

namespace brdshufl {

// Header positions are 16-bit signed numbers: the most headers a message base may hold.
inline constexpr uint64_t kMaxHeaders = 32767;

// The screen row of the header pass's counter (column 20); the index pass writes its step line
// on the row below, with its counter at column 28.
inline constexpr int HeaderCounterRow(bool areas_support) { return areas_support ? 17 : 14; }

// What the header pass makes of MSGHDR.BBS: how many headers it holds, how many take a new
// board number, and how many are marked deleted (those of dropped areas not marked already),
// in all and by the board they lie on.
struct HeaderPlan {
  using Boards = std::array<uint64_t, kBoardSlots>;  // board b at index b - 1

  uint64_t Total = 0;
  uint64_t Moved = 0;
  uint64_t Deleted = 0;
  Boards DeletedOnBoard{};

  bool operator==(const HeaderPlan&) const = default;
};

class ProgressCounter;

// What the three index files are made of, gathered header by header from the headers as they
// stand: the MSGIDX.BBS entries, the MSGTOIDX.BBS texts (each a length byte and its characters,
// held without the record's padding) and the MSGINFO.BBS summary.
class IndexEntries {
 public:
  // Room for the entries of `headers` headers; memory is taken as it fills.
  explicit IndexEntries(uint64_t headers);

  // Takes the entries of the headers `headers` (a whole number of MsgHeaderRecord::kSize
  // records), the next ones in order; those past the room are left out.
  void Add(std::span<const uint8_t> headers);
  uint64_t Count() const { return count_; }
  // Appends the entries of every header, in order, to `to_index` (MSGTOIDX.BBS), `counter`
  // standing at each header in turn, then to `index` (MSGIDX.BBS). A `to_index` of nullptr is a
  // MSGTOIDX.BBS that holds them already (ToIndexHeld): the counter goes through the headers
  // all the same. Throws RunError when a file does not take them.
  void Write(host::RecordFile* to_index, host::RecordFile& index, ProgressCounter& counter) const;
  // Whether `to_index` holds exactly what Write would append to an empty MSGTOIDX.BBS: read once
  // from its start, a window at a time, up to the first byte that differs; not at all when its
  // size differs. Throws RunError when it does not read.
  bool ToIndexHeld(host::RecordFile& to_index) const;
  // The MSGINFO.BBS record.
  MsgInfoRecord Summary() const;

 private:
  uint64_t capacity_;
  uint64_t count_ = 0;
  std::unique_ptr<uint8_t[]> index_;     // capacity_ entries of MSGIDX.BBS
  std::unique_ptr<uint8_t[]> to_texts_;  // room for capacity_ texts of the longest length
  size_t to_texts_end_ = 0;
  int lowest_ = kLowestMessageNumberStart;
  int highest_ = 0;
  int active_total_ = 0;
  std::array<int, 256> active_by_board_{};  // by Board byte, 0 and those above 200 included
};

// MSGHDR.BBS as the import holds it, its one holder: opened by the import's opening checks, read
// by the plans, replaced by the header pass (which keeps the index entries of the headers as it
// leaves them) and closed by the index pass.
class MessageHeaders {
 public:
  explicit MessageHeaders(host::RecordFile file) : file_(std::move(file)) {}

  // The import's first opening check: MSGHDR.BBS of `inst` opened with `access`, or "Error
  // Opening MSGHDR.BBS" and Halt with kExitFirstFileMissing when it does not open.
  static MessageHeaders OpenForImport(Console& console, const Installation& inst,
                                      host::RecordAccess access);

  host::RecordFile& file() { return file_; }
  uint64_t Count() { return file_.Count(); }
  // The index entries of every header as the header pass left them; nullptr until it is done.
  const IndexEntries* entries() const { return entries_ ? &*entries_ : nullptr; }
  void KeepEntries(IndexEntries entries) { entries_ = std::move(entries); }

 private:
  host::RecordFile file_;
  std::optional<IndexEntries> entries_;
};

// One of the import's opening checks, on MSGHDR.BBS as just opened: a base of more than
// kMaxHeaders whole records is refused with a message of its own before anything is changed
// (Halt 0). Throws RunError when the size cannot be taken.
void CheckHeaderCount(Console& console, MessageHeaders& headers);

// What the two steps need before anything is changed: each existing index file opens for
// writing and the message-base directory takes a new file. Each check fails with the RunError
// the index pass would meet.
void AddMessageBasePreflight(Preflight& preflight, const Installation& inst);

// Renumbers MSGHDR.BBS (`headers`, 187-byte records, at most kMaxHeaders): every header
// whose area moved takes the new board number, and every header of a dropped area is marked
// deleted; every other byte, trailing bytes after the last header included, is carried
// through. When a header changes, the new file is written beside the old one and takes its
// place whole, and the old one is closed; when none changes, the file is left alone and not
// written. `headers` then keeps the index entries of every header as it now stands, for
// RebuildMessageIndexes. Returns what it changed. Throws RunError on failure; MSGHDR.BBS is then
// as it was.
HeaderPlan RenumberHeaders(Console& console, MessageHeaders& headers, const AreaTables& tables);

// What RenumberHeaders would make of MSGHDR.BBS (`headers`, read from its first header). Throws
// RunError when a header does not read.
HeaderPlan PlanHeaders(MessageHeaders& headers, const AreaTables& tables);

// Whether RenumberHeaders would change a header of MSGHDR.BBS (`headers`): read from the first
// header up to the first one it would change, and not at all when the tables move no board and
// drop none. Throws RunError when a header does not read.
bool HeadersChange(MessageHeaders& headers, const AreaTables& tables);

// The header pass's plan: MSGHDR.BBS when a header changes; for the preview (`preview`), also
// the line of what PlanHeaders counts, then DeletedMessageLines.
StepPlan PlanHeaderStep(const Installation& inst, MessageHeaders& headers, const AreaTables& tables,
                        bool preview);

// The index pass's plan: the three index files, sized by the headers, and the preview's line.
StepPlan PlanIndexStep(const Installation& inst, MessageHeaders& headers);

// Whether the lines of DeletedMessageLines tell what an import will do or what it did.
enum class Tense { kWillBe, kWas };

// One line per board of `plan` whose messages are marked deleted, as the board held no area:
// "N Messages On Board B, Which Holds No Area, Are Marked Deleted" (kWillBe) or "..., Which
// Held No Area, Were Marked Deleted" (kWas); "1 Message ... Is" ("Was") for one.
std::vector<std::string> DeletedMessageLines(const HeaderPlan& plan, Tense tense);

// Regenerates MSGIDX.BBS, MSGTOIDX.BBS and MSGINFO.BBS from the headers: from the index entries
// RenumberHeaders kept, or else read from the first header on. Then closes MSGHDR.BBS. Each
// index file is written under a temporary name and takes the place of the old one only when
// complete; a MSGTOIDX.BBS that holds its new bytes already is not written but kept as it is
// (renumbering leaves the recipients alone). Throws RunError on a failure to read the headers
// or MSGTOIDX.BBS, or to write an index file; an index file not yet complete is then left as it
// was.
void RebuildMessageIndexes(Console& console, const Installation& inst, MessageHeaders& headers,
                           const AreaTables& tables);

}  // namespace brdshufl
