// RebuildMessageIndexes: MSGIDX.BBS, MSGTOIDX.BBS and MSGINFO.BBS regenerated from the index
// entries of the headers, gathered by the header pass or read here.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/dos_errors.h"
#include "host/path.h"
#include "host/run_end.h"
#include "msgbase/header_reader.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_header.h"
#include "msgbase/msg_index.h"
#include "msgbase/progress_counter.h"
#include "util/le_bytes.h"

namespace brdshufl {
namespace {

constexpr int kCounterColumn = 28;

// A MSGTOIDX.BBS entry as the header holds the recipient: a length byte, then room for the
// longest text.
using ToIndexField = std::array<uint8_t, MsgToIndexRecord::kSize>;

constexpr ToIndexField FieldOf(std::string_view text) {
  ToIndexField field{};
  field[0] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) field[i + 1] = static_cast<uint8_t>(text[i]);
  return field;
}

constexpr ToIndexField kReceivedField = FieldOf("* Received *");
constexpr ToIndexField kDeletedField = FieldOf("* Deleted *");
static_assert(MsgHeaderRecord::kRecipientCapacity == MsgToIndexRecord::kCapacity);

// A record's worth of bytes kept, then one cleared: the record's worth from kSize - n on keeps
// the first n bytes of a field and clears the rest.
constexpr std::array<uint8_t, 2 * MsgToIndexRecord::kSize> kTextMasks = [] {
  std::array<uint8_t, 2 * MsgToIndexRecord::kSize> masks{};
  for (size_t i = 0; i < MsgToIndexRecord::kSize; ++i) masks[i] = 0xff;
  return masks;
}();

// The mask that keeps of a field whose length byte says `length` (at most the record's
// capacity) its length byte and its characters.
const uint8_t* MaskOf(uint8_t length) {
  return kTextMasks.data() + MsgToIndexRecord::kSize - (size_t{1} + length);
}

// Writes at `out` the MSGTOIDX.BBS record of the text at `text` (as the entries hold it: its
// length byte, its characters and whatever follows them): the length byte and the text, then 0
// up to the record's end. The field is masked in a loop of fixed length, which compiles to a few
// vector operations rather than a copy and a clearing of varying length.
void PutRecord(const uint8_t* text, uint8_t* out) {
  const uint8_t* mask = MaskOf(text[0]);
  for (size_t k = 0; k < MsgToIndexRecord::kSize; ++k) {
    out[k] = static_cast<uint8_t>(text[k] & mask[k]);
  }
}

uint64_t Word64(const uint8_t* bytes) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

uint32_t Word32(const uint8_t* bytes) {
  uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether the record `held` is the MSGTOIDX.BBS record of the text at `text`, its bytes masked
// by the length `held` says: where the two lengths differ, so does the first byte. A few fixed
// moves of whole words, with no call.
bool RecordHeld(const uint8_t* text, const uint8_t* held) {
  static_assert(MsgToIndexRecord::kSize == 4 * sizeof(uint64_t) + sizeof(uint32_t));
  const uint8_t* mask = MaskOf(std::min<uint8_t>(held[0], MsgToIndexRecord::kCapacity));
  uint64_t difference = 0;
  for (size_t at = 0; at < 4 * sizeof(uint64_t); at += sizeof(uint64_t)) {
    difference |= (Word64(text + at) & Word64(mask + at)) ^ Word64(held + at);
  }
  constexpr size_t kLast = 4 * sizeof(uint64_t);
  difference |= (Word32(text + kLast) & Word32(mask + kLast)) ^ Word32(held + kLast);
  return difference == 0;
}

// The MSGTOIDX.BBS entry of the header `header` before its length is cut to the record's
// capacity: the recipient field, or the text that stands for a received or a deleted message.
// Chosen by selection rather than by branches: the attributes follow no pattern.
const uint8_t* ToIndexFieldOf(const uint8_t* header) {
  const uint8_t attributes = header[MsgHeaderRecord::kAttributesOffset];
  const uint8_t* field = header + MsgHeaderRecord::kRecipientOffset;
  field = TestBit(attributes, MsgHeaderRecord::kDeletedBit) ? kDeletedField.data() : field;
  return TestBit(attributes, MsgHeaderRecord::kReceivedBit) ? kReceivedField.data() : field;
}

// The index entries of every header of `headers`, read from the first one.
IndexEntries ReadEntries(host::RecordFile& headers) {
  HeaderReader reader(headers);
  IndexEntries entries(reader.Total());
  for (std::span<const uint8_t> run = reader.NextRun(); !run.empty(); run = reader.NextRun()) {
    entries.Add(run);
  }
  return entries;
}

// Keeps MSGTOIDX.BBS of `inst` as it is when it holds already what `entries` would make of it,
// and returns whether it did; one that is not there is not. Throws RunError when it is there and
// does not open or read.
bool KeepHeldToIndex(const Installation& inst, const IndexEntries& entries) {
  int error = 0;
  std::optional<host::RecordFile> file = host::RecordFile::TryOpen(
      inst.MsgToIdxFile, MsgToIndexRecord::kSize, error, host::RecordAccess::kReadOnly);
  if (!file) {
    if (error == host::kFileNotFound) return false;
    throw RunError(error, host::FileLocation("open", inst.MsgToIdxFile));
  }
  if (!entries.ToIndexHeld(*file)) {
    file->Close();
    return false;
  }
  file->KeepAsItIs();
  return true;
}

}  // namespace

// The buffers are not cleared: only what Add wrote is ever read, and pages never written take
// no memory.
IndexEntries::IndexEntries(uint64_t headers)
    : capacity_(headers),
      index_(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity_) *
                                                       MsgIndexRecord::kSize)),
      to_texts_(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity_) *
                                                          MsgToIndexRecord::kSize)) {}

// Each header's entries are a few fixed moves, with no branch on what the header holds; the
// running figures stay in locals for the whole run.
void IndexEntries::Add(std::span<const uint8_t> headers) {
  constexpr size_t kSize = MsgHeaderRecord::kSize;
  assert(headers.size() % kSize == 0);
  assert(headers.size() / kSize <= capacity_ - count_);
  const size_t taken =
      std::min<size_t>(headers.size() / kSize, static_cast<size_t>(capacity_ - count_));
  uint8_t* entry = index_.get() + static_cast<size_t>(count_) * MsgIndexRecord::kSize;
  uint8_t* text = to_texts_.get() + to_texts_end_;
  int lowest = lowest_;
  int highest = highest_;
  int active_total = active_total_;
  const uint8_t* const end = headers.data() + taken * kSize;
  for (const uint8_t* header = headers.data(); header != end; header += kSize) {
    const int active =
        TestBit(header[MsgHeaderRecord::kAttributesOffset], MsgHeaderRecord::kDeletedBit) ? 0 : 1;
    const int number = util::GetI16(std::span(header, kSize), MsgHeaderRecord::kNumberOffset);
    const uint8_t board = header[MsgHeaderRecord::kBoardOffset];
    // A deleted message is indexed as number -1: the number's bits all set.
    const auto indexed = static_cast<uint16_t>(number | (active - 1));
    entry[0] = static_cast<uint8_t>(indexed & 0xFF);
    entry[1] = static_cast<uint8_t>(indexed >> 8);
    entry[2] = board;
    entry += MsgIndexRecord::kSize;
    // The whole field is copied, whatever the text's length, and the next text written over
    // what lies past this one: every byte a 36-byte read from a text's start meets has been
    // written.
    std::memcpy(text, ToIndexFieldOf(header), MsgToIndexRecord::kSize);
    text[0] = std::min<uint8_t>(text[0], MsgToIndexRecord::kCapacity);
    text += size_t{1} + text[0];
    active_total += active;
    active_by_board_[board] += active;
    lowest = std::min(lowest, number);
    highest = std::max(highest, number);
  }
  count_ += taken;
  to_texts_end_ = static_cast<size_t>(text - to_texts_.get());
  lowest_ = lowest;
  highest_ = highest;
  active_total_ = active_total;
}

// Each file is filled in its window, as many entries at a time as the window takes.
void IndexEntries::Write(host::RecordFile* to_index, host::RecordFile& index,
                         ProgressCounter& counter) const {
  if (to_index == nullptr) counter.CountTo(static_cast<long>(count_));
  const uint8_t* text = to_texts_.get();
  for (uint64_t done = 0; to_index != nullptr && done < count_;) {
    const std::span<uint8_t> room = to_index->AppendRecords(static_cast<size_t>(count_ - done));
    for (uint8_t* out = room.data(); out != room.data() + room.size();
         out += MsgToIndexRecord::kSize) {
      counter.Update(static_cast<long>(++done));
      PutRecord(text, out);
      text += 1 + text[0];
    }
  }
  for (uint64_t done = 0; done < count_;) {
    const std::span<uint8_t> room = index.AppendRecords(static_cast<size_t>(count_ - done));
    std::memcpy(room.data(), index_.get() + static_cast<size_t>(done) * MsgIndexRecord::kSize,
                room.size());
    done += room.size() / MsgIndexRecord::kSize;
  }
}

bool IndexEntries::ToIndexHeld(host::RecordFile& to_index) const {
  if (to_index.Count() != count_ || to_index.TrailingByteCount() != 0) return false;
  const uint8_t* text = to_texts_.get();
  for (uint64_t done = 0; done < count_;) {
    const std::span<const uint8_t> held =
        to_index.ReadRecords(done, static_cast<size_t>(count_ - done));
    for (const uint8_t* in = held.data(); in != held.data() + held.size();
         in += MsgToIndexRecord::kSize) {
      if (!RecordHeld(text, in)) return false;
      // The record held says the length of the text, as it matched: the next text's place does
      // not wait on a read from the entries.
      text += 1 + in[0];
    }
    done += held.size() / MsgToIndexRecord::kSize;
  }
  return true;
}

MsgInfoRecord IndexEntries::Summary() const {
  MsgInfoRecord record;
  record.SetLowestNumber(static_cast<int16_t>(lowest_));
  record.SetHighestNumber(static_cast<int16_t>(highest_));
  record.SetActiveTotal(static_cast<int16_t>(active_total_));
  // Boards outside 1 to 200 have no slot of their own; they count in the total only.
  for (int board = 1; board <= kBoardSlots; ++board) {
    record.SetActivePerBoard(board,
                             static_cast<int16_t>(active_by_board_[static_cast<size_t>(board)]));
  }
  return record;
}

void RebuildMessageIndexes(Console& console, const Installation& inst, MessageHeaders& headers,
                           const AreaTables& tables) {
  const int row = HeaderCounterRow(tables.AreasSupport) + 1;
  console.MoveTo(1, row);
  console.WriteStep(" Reindexing Message Base (     )");

  auto index_file = host::RecordFile::CreateReplacement(inst.MsgIdxFile, MsgIndexRecord::kSize);
  if (headers.entries() == nullptr) headers.KeepEntries(ReadEntries(headers.file()));
  const IndexEntries& entries = *headers.entries();
  std::optional<host::RecordFile> to_index_file;
  if (!KeepHeldToIndex(inst, entries)) {
    to_index_file = host::RecordFile::CreateReplacement(inst.MsgToIdxFile, MsgToIndexRecord::kSize);
  }
  auto info_file = host::RecordFile::CreateReplacement(inst.MsgInfoFile, MsgInfoRecord::kSize);
  {
    ProgressCounter counter(console, kCounterColumn, row);
    entries.Write(to_index_file ? &*to_index_file : nullptr, index_file, counter);
    counter.Finish();
  }
  info_file.Append(entries.Summary().Bytes);

  if (to_index_file) to_index_file->Commit();
  headers.file().Close();
  index_file.Commit();
  info_file.Commit();
  console.WriteLine();
}

}  // namespace brdshufl
