#include "menus/menu_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/scratch.h"
#include "host/capture_screen.h"
#include "host/keyboard.h"
#include "menus/menu_reports.h"

namespace brdshufl {
namespace {

using test_support::ReadFile;
using test_support::WriteFile;

MenuRecord Command(uint8_t type, std::string_view data) {
  MenuRecord record;
  for (size_t i = 0; i < record.Bytes.size(); ++i) {
    record.Bytes[i] = static_cast<uint8_t>((i * 13 + 5) & 0x7F);
  }
  record.SetMenuType(type);
  record.SetOptionalData(data);
  return record;
}

std::string Bytes(const std::vector<MenuRecord>& records, std::string_view tail = {}) {
  std::string bytes;
  for (const MenuRecord& record : records) bytes.append(record.Bytes.begin(), record.Bytes.end());
  return bytes + std::string(tail);
}

// Areas moved by `moves` (old, new), and areas `dropped` dropped.
AreaTables Tables(const std::vector<std::pair<int16_t, int16_t>>& moves,
                  const std::vector<int16_t>& dropped) {
  AreaTables tables;
  for (size_t i = 0; i < moves.size(); ++i) tables.AreaMap[i] = {moves[i].first, moves[i].second};
  tables.BoardCount = static_cast<int16_t>(moves.size());
  tables.DroppedBoards.fill(-1);
  std::copy(dropped.begin(), dropped.end(), tables.DroppedBoards.begin());
  return tables;
}

// The menu files and the two reports after a run, and its screen.
struct Outcome {
  std::vector<std::string> files;
  std::string screen;

  bool operator==(const Outcome&) const = default;
};

// A menu directory and a start directory holding the same menus each time; RenumberMenus runs
// with `run_tables`, after PlanMenus with `plan_tables` when there are any.
Outcome Renumber(const AreaTables* plan_tables, const AreaTables& run_tables) {
  const test_support::TempDir dir;
  std::filesystem::create_directories(dir / "MENUS");
  std::filesystem::create_directories(dir / "WORK");
  const std::vector<std::string> names = {"A.MNU", "b.mnu", "c.mnu"};
  WriteFile(dir / "MENUS/A.MNU", Bytes({Command(23, "12 /T"), Command(5, "text"),
                                        Command(24, "2 x"), Command(1, "MAIN /M=9 /X")},
                                       "\x1a"));
  WriteFile(dir / "MENUS/b.mnu", Bytes({Command(5, "/M=12"), Command(23, "ABC x")}));
  WriteFile(dir / "MENUS/c.mnu", Bytes({Command(5, "none"), Command(23, "2")}));

  MenuFiles found;
  found.Dir = host::ExactDirectory(dir / "MENUS");
  found.Names = names;
  // The last file's bytes are not kept: each pass reads it itself.
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    const std::string bytes = ReadFile(dir / ("MENUS/" + names[i]));
    KeptMenuBytes& kept = found.Kept.emplace_back().emplace();
    kept.Size = bytes.size();
    kept.Bytes = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), kept.Bytes.get());
  }
  if (plan_tables != nullptr) PlanMenus(found, *plan_tables, host::RecordAccess::kReadWrite);

  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard{""};
  Console console{screen, keyboard};
  Installation inst;
  inst.StartDir = dir / "WORK";
  const std::filesystem::path cwd = std::filesystem::current_path();
  RenumberMenus(
      console, inst, [](std::string_view) { return std::string(); }, run_tables, found);
  std::filesystem::current_path(cwd);

  Outcome outcome{{}, screen.transcript()};
  for (const std::string& name : names) outcome.files.push_back(ReadFile(dir / ("MENUS/" + name)));
  for (const std::string_view report : {kObsoleteReportName, kErrorReportName}) {
    const std::string path = dir / ("WORK/" + std::string(report));
    outcome.files.push_back(test_support::Exists(path) ? ReadFile(path) : "(none)");
  }
  return outcome;
}

// The run takes what the plan found in the kept files only while it looks areas up as the plan
// did; with other tables it examines every record itself. Either way the files, the reports and
// the screen are those of a run without a plan.
TEST(MenuStepTest, RunAfterThePlanDoesWhatARunWithoutItDoes) {
  const AreaTables tables = Tables({{12, 7}, {9, 10}, {7, 12}}, {2});
  const AreaTables others = Tables({{12, 3}, {3, 12}}, {});
  const Outcome unplanned = Renumber(nullptr, tables);
  ASSERT_NE(unplanned.files[0], Renumber(nullptr, others).files[0]);
  EXPECT_NE(unplanned.files[3], "(none)");  // BADMENU.TXT
  EXPECT_NE(unplanned.files[4], "(none)");  // MENU.ERR
  EXPECT_EQ(Renumber(&tables, tables), unplanned);
  EXPECT_EQ(Renumber(&others, tables), unplanned);
  EXPECT_EQ(Renumber(&tables, others), Renumber(nullptr, others));
}

}  // namespace
}  // namespace brdshufl
