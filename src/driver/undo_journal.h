// The journal of an import's undo material: every file the import will change, as it was
// before (its path, size, mode, owner, modification time and identity, and how its original is
// kept), then, append by append as the import goes on, each file's size and checksum before and
// after before its new bytes take its place, and the marks "complete" (the import ended well)
// and "undo" (an undo is under way).
//
// The journal is text, a record per line. In format 2 each line carries the journal's run id,
// its own number and the number of the last line of the append it belongs to, and ends with a
// checksum of all of that: a line of an earlier journal left in a block the file system reused
// never passes for one of this journal, and an append torn by a crash (the last one, with no
// whole line of a later append after the damage) is told from damage, which fails the journal's
// own check. The armed part, written before the first change, ends with a line that counts its
// files. Format 1, written by earlier versions, seals each line with its checksum only; it is
// still read, and its undo goes on in its own format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brdshufl {

// How the original of a file is kept in the material.
enum class OriginalKind {
  kNone,  // the file did not exist before the import: it is removed on undo
  kLink,  // a hard link to the old file: the same inode, which no rename over the file touches
  kCopy,  // a copy of the old bytes
};

struct JournalFile {
  std::string Path;  // the host path of the file, resolved, a symbolic link followed
  OriginalKind Kind = OriginalKind::kNone;
  std::string Original;  // the name of the original in the material directory
  // The file as it was; for kNone, only Temp counts.
  uint64_t Size = 0;
  uint32_t Mode = 0;  // permission bits
  uint32_t Uid = 0;
  uint32_t Gid = 0;
  int64_t MtimeSeconds = 0;
  int64_t MtimeNanoseconds = 0;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  // Of the old bytes: from the copy of the original, or, as the import replaced the file, from
  // its own read of them (format 2); unknown for a linked original of format 1.
  std::optional<uint64_t> Checksum;
  std::string Temp;  // the temporary file its replacement is written to
  // BRDSHUFL.MAP: put back when the import is rolled back, but not by an undo, which writes the
  // map back in its place.
  bool IsMap = false;
  // The file as the import made it, once its replacement was complete on disk.
  bool Replaced = false;
  uint64_t NewSize = 0;
  uint64_t NewChecksum = 0;
  // The import made bytes equal to the old ones and left the file as it was.
  bool Unchanged = false;
};

inline constexpr int kJournalFormat = 2;

struct Journal {
  int Format = kJournalFormat;
  uint64_t RunId = 0;  // format 2: the id every line carries
  uint64_t Lines = 0;  // the lines that count, the heading included
  std::vector<JournalFile> Files;
  std::vector<std::string> Temps;  // work files the import creates and removes again
  bool Complete = false;
  bool UndoStarted = false;
};

// The armed part of `journal` in its format: its files and work files, ended by the count line.
// Its lines are the first append of the journal.
std::string EncodeArmedJournal(const Journal& journal);

// The bodies of the lines that follow the armed part: file `index` of the journal about to be
// replaced by `size` bytes with checksum `checksum`, its bytes before being `before_size` with
// `before_checksum` where known (format 2 only writes them); the import complete; the undo
// started.
std::string ReplacedBody(size_t index, uint64_t size, uint64_t checksum,
                         std::optional<uint64_t> before_size,
                         std::optional<uint64_t> before_checksum);
// The body of the line that records file `index` of the journal as left as it was: the
// import's new bytes for it, `size` bytes with checksum `checksum`, equal its old ones.
std::string UnchangedBody(size_t index, uint64_t size, uint64_t checksum);
inline constexpr std::string_view kCompleteBody = "complete";
inline constexpr std::string_view kUndoBody = "undo";

// One append to a journal: its text and the number of lines it adds.
struct JournalAppend {
  std::string Text;
  uint64_t Lines = 0;
};
// The lines `bodies` as one append after the last line of `journal`, in its format; once the
// text is on disk, the journal counts `lines` more.
JournalAppend EncodeAppend(const Journal& journal, const std::vector<std::string>& bodies);

struct JournalReading {
  bool Ok = false;
  brdshufl::Journal Journal;
  std::string Problem;  // when not ok: what is wrong, in the program's Title Case
};

// Reads a journal back, of either format. A torn end is a write that never completed and is
// passed over: in format 2 the whole of the last append, where no whole line of a later append
// follows the damage; in format 1 a last line without its end or its checksum, after the armed
// part. Anything else that does not read is a journal that fails its own check.
JournalReading DecodeJournal(std::string_view text);

}  // namespace brdshufl
