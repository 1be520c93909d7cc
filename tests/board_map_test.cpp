// BRDSHUFL.MAP: every import that completes leaves the map of its board numbers in the start
// directory, /U leaves the map back; and the import warns of a board setting of QUICKCFG.DAT
// that keeps the number of a dropped slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/area_order.h"
#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

// Boards 1, 3 and 5 hold areas, 2 and 4 are empty: the areas of 3 and 5 move, the one of 1
// keeps its number, 2 and 4 are dropped; two names hold bytes of code page 437.
std::vector<std::string> Names() {
  std::vector<std::string> names(kBoardSlots);
  names[0] = "Local Talk";
  names[2] = "Caf\x82 \x84\x94\x81";  // "Café äöü"
  names[4] = "\xC9\xCD Sysop \xCD\xBB";
  return names;
}

struct MapInstallation {
  TempDir dir;
  Fixture f{dir};

  MapInstallation() {
    f.WriteConfig();
    f.WriteHeaders({});
    WriteFile(f.QuickFile("COMBINED.BBS"), "");
    f.WriteAreas(Names());
    f.WriteAreasBbs("; echomail areas\r\n");
  }

  std::string Map() const { return ReadFile(f.WorkFile("BRDSHUFL.MAP")); }
};

const std::string kForward =
    "1 1 Local Talk\r\n"
    "3 2 Caf\x82 \x84\x94\x81\r\n"
    "5 3 \xC9\xCD Sysop \xCD\xBB\r\n"
    "2 0\r\n"
    "4 0\r\n";

TEST(BoardMap, CompressLeavesTheMapAndUndoTheMapBack) {
  MapInstallation inst;
  std::string forward = kForward;
  for (int board = 6; board <= kBoardSlots; ++board) {
    forward += std::to_string(board) + " 0\r\n";
  }
  const RunResult run = inst.f.Run({"/C"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(inst.Map(), forward);

  const RunResult undo = inst.f.Run({"/U"});
  ASSERT_EQ(undo.exit_code, 0) << undo.out;
  EXPECT_TRUE(ScreenHasLine(
      undo.out, "\u25ac Writing     : BRDSHUFL.MAP, The Map Back To The Numbers Before"))
      << undo.out;
  EXPECT_EQ(inst.Map(),
            "1 1 Local Talk\r\n"
            "2 3 Caf\x82 \x84\x94\x81\r\n"
            "3 5 \xC9\xCD Sysop \xCD\xBB\r\n");
}

TEST(BoardMap, ImportOfAnEditedListLeavesItsMap) {
  MapInstallation inst;
  ASSERT_EQ(inst.f.Run({"/O"}).exit_code, 0);
  // The last area first.
  WriteFile(inst.f.WorkFile("MSGCFG.IDX"),
            "\xC9\xCD Sysop \xCD\xBB\r\nLocal Talk\r\n"
            "Caf\x82 \x84\x94\x81\r\n");
  const RunResult run = inst.f.Run({"/I"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  std::string expected =
      "5 1 \xC9\xCD Sysop \xCD\xBB\r\n1 2 Local Talk\r\n3 3 Caf\x82 \x84\x94\x81\r\n";
  for (int board = 2; board <= kBoardSlots; ++board) {
    if (board != 3 && board != 5) expected += std::to_string(board) + " 0\r\n";
  }
  EXPECT_EQ(inst.Map(), expected);
}

// A refused import leaves an earlier map as it was.
TEST(BoardMap, RefusedImportLeavesAnEarlierMap) {
  MapInstallation inst;
  WriteFile(inst.f.WorkFile("BRDSHUFL.MAP"), "an earlier map\r\n");
  ASSERT_EQ(inst.f.Run({"/O"}).exit_code, 0);
  WriteFile(inst.f.WorkFile("MSGCFG.IDX"), "Local Talk\r\n");  // two areas left out
  const RunResult run = inst.f.Run({"/I"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(inst.Map(), "an earlier map\r\n");
}

struct SettingCase {
  const char* label;
  bool sixteen_bits;  // the netmail board, else the forgotten-password board
  int board;
  std::vector<std::string> lines;  // the warning, empty for none
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.label; }

class BoardSettingWarning : public ::testing::TestWithParam<SettingCase> {};

TEST_P(BoardSettingWarning, NamesTheSettingAndTheAreaThatNowHoldsItsNumber) {
  const SettingCase& c = GetParam();
  MapInstallation inst;
  if (c.sixteen_bits) {
    inst.f.config().SetBoardRef16(static_cast<int16_t>(c.board));
  } else {
    inst.f.config().SetBoardRef8(static_cast<uint8_t>(c.board));
  }
  inst.f.WriteConfig();
  // The preview shows the warning last before its closing line.
  ASSERT_EQ(inst.f.Run({"/O"}).exit_code, 0);
  const RunResult preview = inst.f.Run({"/P"});
  ASSERT_EQ(preview.exit_code, 0) << preview.out;
  const std::vector<std::string> shown = Lines(preview.out);
  ASSERT_GE(shown.size(), c.lines.size() + 2);
  if (c.lines.empty()) {
    EXPECT_EQ(preview.out.find("*WARNING*"), std::string::npos) << preview.out;
  } else {
    EXPECT_EQ(std::vector<std::string>(shown.end() - 2 - static_cast<long>(c.lines.size()),
                                       shown.end() - 2),
              c.lines)
        << preview.out;
  }

  const RunResult run = inst.f.Run({"/C"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  const auto ready =
      std::find(lines.begin(), lines.end(), "QuickBBS Message Base Is Ready For Use!");
  ASSERT_NE(ready, lines.end());
  // The warning comes last before the closing lines.
  const std::vector<std::string> before_closing(ready - 1 - static_cast<long>(c.lines.size()),
                                                ready - 1);
  if (c.lines.empty()) {
    EXPECT_EQ(run.out.find("*WARNING*"), std::string::npos) << run.out;
  } else {
    EXPECT_EQ(before_closing, c.lines) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardSettingWarning,
    ::testing::Values(
        SettingCase{"NetmailOnADroppedSlotNowAnArea",
                    true,
                    2,
                    {"*WARNING* Netmail Board 2 Of QUICKCFG.DAT Names A Dropped Slot",
                     "          Board 2 Is Now Area \"Café äöü\""}},
        SettingCase{"PasswordBoardOnADroppedSlotNowNoArea",
                    false,
                    4,
                    {"*WARNING* Forgotten Password Board 4 Of QUICKCFG.DAT Names A Dropped Slot",
                     "          Board 4 Now Holds No Area"}},
        SettingCase{"BoardThatMovesWithItsArea", true, 3, {}},
        SettingCase{"NoBoard", false, 0, {}}),
    CaseLabel<SettingCase>);

}  // namespace
}  // namespace brdshufl::e2e
