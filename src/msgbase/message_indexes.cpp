// RebuildMessageIndexes: MSGIDX.BBS, MSGTOIDX.BBS and MSGINFO.BBS regenerated from the index
// entries of the headers, gathered by the header pass or read here.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <optional>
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

// The MSGTOIDX.BBS entry of `header` before its length is cut to the record's capacity: the
// recipient field, or the text that stands for a received or a deleted message.
const uint8_t* ToIndexFieldOf(const MsgHeaderRecord& header) {
  if (header.IsReceived()) return kReceivedField.data();
  if (header.IsDeleted()) return kDeletedField.data();
  return header.Bytes.data() + MsgHeaderRecord::kRecipientOffset;
}

// The index entries of every header of `headers`, read from the first one.
IndexEntries ReadEntries(host::RecordFile& headers) {
  HeaderReader reader(headers);
  IndexEntries entries(reader.Total());
  MsgHeaderRecord header;
  while (reader.Next(header)) entries.Add(header);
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

void IndexEntries::Add(const MsgHeaderRecord& header) {
  assert(count_ < capacity_);
  if (count_ == capacity_) return;
  const bool deleted = header.IsDeleted();
  const int16_t number = header.Number();
  const uint8_t board = header.Board();
  MsgIndexRecord entry;
  entry.SetNumber(deleted ? int16_t{-1} : number);
  entry.SetBoard(board);
  std::memcpy(index_.get() + static_cast<size_t>(count_) * MsgIndexRecord::kSize,
              entry.Bytes.data(), MsgIndexRecord::kSize);
  ++count_;
  // The whole field is copied, whatever the text's length, and the next text written over what
  // lies past this one: every byte a 36-byte read from a text's start meets has been written.
  const uint8_t* field = ToIndexFieldOf(header);
  uint8_t* out = to_texts_.get() + to_texts_end_;
  std::memcpy(out, field, MsgToIndexRecord::kSize);
  const uint8_t length = std::min<uint8_t>(out[0], MsgToIndexRecord::kCapacity);
  out[0] = length;
  to_texts_end_ += size_t{1} + length;
  if (!deleted) {
    ++active_total_;
    // Boards outside 1 to 200 have no slot of their own; they count in the total only.
    if (board >= 1 && board <= kBoardSlots) ++active_per_board_[static_cast<size_t>(board - 1)];
  }
  lowest_ = std::min<int>(lowest_, number);
  highest_ = std::max<int>(highest_, number);
}

// Each file is filled in its window, as many entries at a time as the window takes.
void IndexEntries::Write(host::RecordFile* to_index, host::RecordFile& index,
                         ProgressCounter& counter) const {
  if (to_index == nullptr) {
    for (uint64_t done = 0; done < count_;) counter.Update(static_cast<long>(++done));
  }
  const uint8_t* text = to_texts_.get();
  for (uint64_t done = 0; to_index != nullptr && done < count_;) {
    const std::span<uint8_t> room = to_index->AppendRecords(static_cast<size_t>(count_ - done));
    for (uint8_t* out = room.data(); out != room.data() + room.size();
         out += MsgToIndexRecord::kSize) {
      counter.Update(static_cast<long>(++done));
      // The bytes after the text are 0.
      const size_t length = text[0];
      std::memcpy(out, text, MsgToIndexRecord::kSize);
      std::memset(out + 1 + length, 0, MsgToIndexRecord::kCapacity - length);
      text += 1 + length;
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
  static constexpr std::array<uint8_t, MsgToIndexRecord::kCapacity> kZeros{};
  const uint8_t* text = to_texts_.get();
  for (uint64_t done = 0; done < count_;) {
    const std::span<const uint8_t> held =
        to_index.ReadRecords(done, static_cast<size_t>(count_ - done));
    for (const uint8_t* in = held.data(); in != held.data() + held.size();
         in += MsgToIndexRecord::kSize) {
      // The length byte and the text, then 0 up to the record's end, as Write makes it.
      const size_t length = text[0];
      if (std::memcmp(in, text, 1 + length) != 0 ||
          std::memcmp(in + 1 + length, kZeros.data(), MsgToIndexRecord::kCapacity - length) != 0) {
        return false;
      }
      text += 1 + length;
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
  for (int board = 1; board <= kBoardSlots; ++board) {
    record.SetActivePerBoard(
        board, static_cast<int16_t>(active_per_board_[static_cast<size_t>(board - 1)]));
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
