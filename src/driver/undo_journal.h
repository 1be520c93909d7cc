// The journal of an import's undo material: every file the import will change, as it was
// before (its path, size, mode, owner, modification time and identity, and how its original is
// kept), then, line by line as the import goes on, each file's new size and checksum before it
// takes the file's place, and the marks "complete" (the import ended well) and "undo" (an undo
// is under way).
//
// The journal is text, a record per line, each line closed by a checksum of its own so that a
// line torn by a crash is told from a whole one. The part written before the first change (the
// armed part) ends with a line that counts its files; a journal whose armed part does not read
// back exactly fails its own check.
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
  std::optional<uint64_t> Checksum;  // of the old bytes, where the material read them
  std::string Temp;                  // the temporary file its replacement is written to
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

struct Journal {
  std::vector<JournalFile> Files;
  std::vector<std::string> Temps;  // work files the import creates and removes again
  bool Complete = false;
  bool UndoStarted = false;
};

// The armed part of `journal`: its files and work files, ended by the count line.
std::string EncodeArmedJournal(const Journal& journal);

// The line that records file `index` of the journal as replaced by `size` bytes with checksum
// `checksum`.
std::string EncodeReplacedLine(size_t index, uint64_t size, uint64_t checksum);
// The line that records file `index` of the journal as left as it was: the import's new bytes
// for it equal its old ones.
std::string EncodeUnchangedLine(size_t index);
// The lines that mark the import complete, and the undo started.
std::string EncodeCompleteLine();
std::string EncodeUndoLine();

struct JournalReading {
  bool ok = false;
  Journal journal;
  std::string problem;  // when not ok: what is wrong, in the program's Title Case
};

// Reads a journal back. A last line that is torn (no line end, or a checksum that does not
// match) after the armed part is a write that never completed and is passed over; anything
// else that does not read is a journal that fails its own check.
JournalReading DecodeJournal(std::string_view text);

}  // namespace brdshufl
