// A whole AREAS.BBS through both passes of the reindex, between an old configuration and a
// rebuilt one that holds the same areas in another order. Whatever the text: pass 1 either
// binds every numbered line or stops with its report or a read past the end, and leaves the
// file alone; pass 2 writes every line again, each numbered line with the number its area now
// has, in a stable order by that number.
#include "echolist/areas_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/area_config.h"
#include "core/installation.h"
#include "host/capture_screen.h"
#include "host/dos_errors.h"
#include "host/keyboard.h"
#include "host/record_file.h"
#include "support/check.h"
#include "support/scratch.h"
#include "targets/targets.h"
#include "util/dos_text.h"
#include "util/number_text.h"

namespace brdshufl::fuzz {
namespace {

// The old configuration: named areas, empty slots, a name with a trailing blank, names of 66
// and 67 characters, a length byte beyond the record, two areas of one name.
std::vector<AreaConfigRecord> OldRecords() {
  std::vector<AreaConfigRecord> records(kBoardSlots);
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t j = 1; j < AreaConfigRecord::kSize; ++j) {
      records[i].Bytes[j] = static_cast<uint8_t>(i * 7 + j);
    }
    const int board = static_cast<int>(i) + 1;
    const bool empty = board == 3 || board == 10 || (board >= 100 && board <= 110) || board == 200;
    if (!empty) records[i].SetName("AREA " + std::to_string(board));
  }
  records[6].SetName("AREA 7 ");
  records[19].SetName(std::string(kAreaNameCapacity, 'L'));
  records[20].SetName(std::string(kAreaNameCapacity + 1, 'M'));
  records[21].Bytes[0] = 255;
  records[29].SetName("TWIN");
  records[30].SetName("TWIN");
  return records;
}

// The rebuilt configuration: the named areas of `old` from the last to the first, then blank
// records up to 200.
std::vector<AreaConfigRecord> RebuiltRecords(const std::vector<AreaConfigRecord>& old) {
  std::vector<AreaConfigRecord> records;
  for (auto it = old.rbegin(); it != old.rend(); ++it) {
    if (!it->IsEmpty()) records.push_back(*it);
  }
  AreaConfigRecord blank = old.back();
  blank.ClearName();
  records.resize(kBoardSlots, blank);
  return records;
}

void WriteRecords(const std::string& path, const std::vector<AreaConfigRecord>& records) {
  std::string bytes;
  for (const AreaConfigRecord& record : records) {
    bytes.append(record.Bytes.begin(), record.Bytes.end());
  }
  WriteBytes(path, bytes);
}

struct Bench {
  Bench() {
    const std::string dir = ScratchDir("areas_list");
    WriteRecords(dir + "/MSGCFG.DAT", OldRecords());
    WriteRecords(dir + "/rebuilt.dat", RebuiltRecords(OldRecords()));
    old_inst = InstallationPaths({dir + "/", 0}, dir);
    new_inst = old_inst;
    new_inst.MsgCfgFile = {dir + "/rebuilt.dat", 0};
    old_config.emplace(host::RecordFile::Open(old_inst.MsgCfgFile, AreaConfigRecord::kSize));
    old_table = AreaNameTable::Load(*old_config);
    auto rebuilt = host::RecordFile::Open(new_inst.MsgCfgFile, AreaConfigRecord::kSize);
    new_table = AreaNameTable::Load(rebuilt);
  }

  Installation old_inst;
  Installation new_inst;
  std::optional<host::RecordFile> old_config;
  AreaNameTable old_table;
  AreaNameTable new_table;
};

Bench& TheBench() {
  static Bench* const bench = new Bench();
  return *bench;
}

std::vector<std::string> DosLines(std::string_view text) {
  const std::string_view body = util::DosTextBody(text);
  std::vector<std::string> lines;
  size_t pos = 0;
  std::string_view line;
  while (util::NextDosLine(body, pos, line)) lines.emplace_back(line);
  return lines;
}

int32_t NumberOf(const std::string& text) {
  const std::optional<int32_t> value = util::ParseNumberText(text);
  FUZZ_CHECK(value.has_value());
  return *value;
}

// Each entry names the area its old number designated, and its new number designates the same
// area in the rebuilt configuration, or is 0 when no area there has its name.
void CheckEntry(const Bench& bench, const AreasEntry& entry) {
  const int32_t old_number = NumberOf(entry.OldNumber);
  FUZZ_CHECK(old_number >= 1 && static_cast<size_t>(old_number) <= bench.old_table.size());
  FUZZ_CHECK(bench.old_table.record(static_cast<size_t>(old_number) - 1).Name() == entry.AreaName);
  const int32_t new_number = entry.NewNumber;
  if (new_number == 0) {
    FUZZ_CHECK(bench.new_table.Find(entry.AreaName) == -1);
    return;
  }
  FUZZ_CHECK(new_number >= 1 && static_cast<size_t>(new_number) <= bench.new_table.size());
  FUZZ_CHECK(
      bench.new_table.record(static_cast<size_t>(new_number) - 1).NameEquals(entry.AreaName));
}

bool SameEntry(const AreasEntry& a, const AreasEntry& b) {
  return a.OldNumber == b.OldNumber && a.NewNumber == b.NewNumber && a.AreaName == b.AreaName &&
         a.Remainder == b.Remainder;
}

// Pass 2 keeps every line; each entry changes only in its new number, and the entries come in
// the order of a stable sort by it.
void CheckRewrite(const Bench& bench, const AreasList& loaded, const AreasList& written,
                  const std::string& file) {
  FUZZ_CHECK(written.CommentLines == loaded.CommentLines);
  FUZZ_CHECK(written.OriginLine == loaded.OriginLine);
  FUZZ_CHECK(written.PassLines == loaded.PassLines);
  for (const AreasEntry& entry : written.AreasEntries) CheckEntry(bench, entry);

  std::vector<AreasEntry> expected = loaded.AreasEntries;
  for (AreasEntry& entry : expected) {
    entry.NewNumber = bench.new_table.Find(entry.AreaName) + 1;
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.NewNumber < b.NewNumber; });
  FUZZ_CHECK(std::equal(expected.begin(), expected.end(), written.AreasEntries.begin(),
                        written.AreasEntries.end(), SameEntry));

  std::vector<std::string> lines = written.CommentLines;
  if (written.OriginLine) lines.push_back(*written.OriginLine);
  for (const AreasEntry& entry : written.AreasEntries) {
    lines.push_back(std::to_string(entry.NewNumber) + " " + entry.Remainder);
  }
  lines.insert(lines.end(), written.PassLines.begin(), written.PassLines.end());
  FUZZ_CHECK(DosLines(file) == lines);
}

}  // namespace

void FuzzAreasList(Input input) {
  Bench& bench = TheBench();
  const std::string text(AsText(input));
  WriteBytes(bench.old_inst.AreasFile.Text, text);

  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard("");
  Console console(screen, keyboard);
  std::optional<AreasList> loaded;
  try {
    loaded = LoadAreasList(console, bench.old_inst, *bench.old_config);
  } catch (const Halt& halt) {
    FUZZ_CHECK(halt.Code == 0);
    FUZZ_CHECK(screen.transcript().find("Error Encountered In AREAS.BBS") != std::string::npos);
    FUZZ_CHECK(ReadBytes(bench.old_inst.AreasFile.Text) == text);
    return;
  } catch (const RunError& error) {
    FUZZ_CHECK(error.code() == host::kReadPastEnd);
    FUZZ_CHECK(ReadBytes(bench.old_inst.AreasFile.Text) == text);
    return;
  }
  FUZZ_CHECK(loaded.has_value());
  const std::vector<std::string> lines = DosLines(text);
  FUZZ_CHECK(loaded->CommentLines.size() + (loaded->OriginLine ? 1 : 0) +
                 loaded->AreasEntries.size() + loaded->PassLines.size() ==
             lines.size());
  for (const AreasEntry& entry : loaded->AreasEntries) FUZZ_CHECK(entry.NewNumber == 0);

  AreasList written = *loaded;
  try {
    RewriteAreasList(console, bench.new_inst, written, bench.new_table);
  } catch (const Halt&) {
    FUZZ_FAIL("the sort met a new number that does not read");
  }
  const std::optional<std::string> file = ReadBytes(bench.old_inst.AreasFile.Text);
  FUZZ_CHECK(file.has_value());
  CheckRewrite(bench, *loaded, written, *file);
}

}  // namespace brdshufl::fuzz
