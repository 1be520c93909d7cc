#include "usertables/user_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fixtures/user_tables.h"
#include "host/capture_screen.h"
#include "host/file_seam.h"
#include "host/keyboard.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

namespace fs = std::filesystem;

using test_support::ListDir;
using test_support::ReadFile;
using test_support::WriteFile;

template <typename Record>
std::string Bytes(const Record& record) {
  return std::string(record.Bytes.begin(), record.Bytes.end());
}

// Both tables hold two users.
std::string CombinedBytes(const std::vector<int>* sources = nullptr) {
  return test_tables::CombinedBytes(2, sources);
}
std::string LastReadBytes(const std::vector<int>* sources = nullptr) {
  return test_tables::LastReadBytes(2, sources);
}

using test_tables::MapOf;

// An installation with its QuickBBS directory, start directory and message base apart, two
// users in each table and extended last-read pointers on.
class UserTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"QBBS", "WORK", "MSG"}) fs::create_directory(temp_ / name);
    inst_ = InstallationPaths({temp_ / "QBBS/", 0}, temp_ / "WORK");
    PlaceMessageBase(inst_, {temp_ / "MSG/", 0});
    inst_.ExtendedLastRead = true;
    WriteFile(inst_.CombinedFile.Text, CombinedBytes());
    WriteFile(inst_.LastReadFile.Text, LastReadBytes());
    WriteFile(inst_.QuickCfgFile.Text, Bytes(SystemConfigRecord{}));
  }
  void TearDown() override { host::SetFaultPlan({}); }

  SystemConfigRecord ConfigOnDisk() const {
    SystemConfigRecord config;
    const std::string bytes = ReadFile(inst_.QuickCfgFile.Text);
    std::copy_n(bytes.begin(), config.Bytes.size(), config.Bytes.begin());
    return config;
  }

  test_support::TempDir temp_;
  Installation inst_;
  host::CaptureScreen screen_;
  host::ScriptedKeyboard keyboard_{""};
  Console console_{screen_, keyboard_};
};

// An area listed twice, which no valid import produces: both of its new boards get its old
// values, and in QUICKCFG.DAT the later entry decides, even one that keeps the number.
struct ListedTwiceCase {
  const char* label;
  std::vector<int> old_boards;
  int16_t board_before;
  int16_t board_after;
};

void PrintTo(const ListedTwiceCase& c, std::ostream* os) { *os << c.label; }

class UserTablesListedTwiceTest : public UserTablesTest,
                                  public ::testing::WithParamInterface<ListedTwiceCase> {};

TEST_P(UserTablesListedTwiceTest, BothNewBoardsTakeTheOldValues) {
  const ListedTwiceCase& c = GetParam();
  SystemConfigRecord config;
  config.SetBoardRef16(c.board_before);
  config.SetBoardRef8(static_cast<uint8_t>(c.board_before));
  WriteFile(inst_.QuickCfgFile.Text, Bytes(config));
  const AreaTables tables = MapOf(c.old_boards);

  RebuildCombined(console_, inst_, tables);
  UpdateConfigBoards(inst_, tables);
  UpdateLastRead(console_, inst_, tables);

  EXPECT_EQ(ReadFile(inst_.CombinedFile.Text), CombinedBytes(&c.old_boards));
  EXPECT_EQ(ReadFile(inst_.LastReadFile.Text), LastReadBytes(&c.old_boards));
  EXPECT_EQ(ConfigOnDisk().BoardRef16(), c.board_after);
  EXPECT_EQ(ConfigOnDisk().BoardRef8(), c.board_after);
}

INSTANTIATE_TEST_SUITE_P(Maps, UserTablesListedTwiceTest,
                         ::testing::Values(ListedTwiceCase{"LaterEntryMoves", {2, 1, 2}, 2, 3},
                                           ListedTwiceCase{
                                               "LaterEntryKeepsTheNumber", {2, 2}, 2, 2}),
                         [](const auto& param_info) { return param_info.param.label; });

// The record is read again when the step runs: what another program changed in it since the
// start stays, as do bytes past the record.
TEST_F(UserTablesTest, ConfigBoardsReadTheRecordAsItStandsNow) {
  SystemConfigRecord config;
  for (size_t i = 0; i < config.Bytes.size(); ++i) {
    config.Bytes[i] = static_cast<uint8_t>((i * 29 + 3) & 0xFF);
  }
  config.SetBoardRef16(3);
  config.SetBoardRef8(1);
  WriteFile(inst_.QuickCfgFile.Text, Bytes(config) + "tail");
  inst_.SystemConfig = SystemConfigRecord{};

  UpdateConfigBoards(inst_, MapOf({3, 1}));

  config.SetBoardRef16(1);
  config.SetBoardRef8(2);
  EXPECT_EQ(ReadFile(inst_.QuickCfgFile.Text), Bytes(config) + "tail");
}

// Should LASTREAD.BBS be gone by the time the step runs, the step reports it and halts; its
// work file does not stay behind.
TEST_F(UserTablesTest, LastReadMissingAtTheStepHaltsAndLeavesNoWorkFile) {
  fs::remove(inst_.LastReadFile.Text);

  try {
    UpdateLastRead(console_, inst_, MapOf({2, 1}));
    FAIL() << "no halt";
  } catch (const Halt& halt) {
    EXPECT_EQ(halt.Code, 0);
  }

  EXPECT_EQ(screen_.bells(), 1);
  EXPECT_EQ(screen_.transcript(),
            "\x16 Updating Last Read Pointers\n\a\x16 Error Opening LASTREAD.BBS\n");
  EXPECT_EQ(ListDir(temp_ / "MSG"), std::vector<std::string>{});
}

// The directories that receive the work files take a new file: checks that cannot fail in a
// run on their own, since the import and the message base check the same directories first.
struct DirectoryCase {
  const char* label;
  const char* dir;   // below the temporary directory
  const char* file;  // the work file the failure names
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.label; }

class UserTablesPreflightTest : public UserTablesTest,
                                public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(UserTablesPreflightTest, DirectoryThatTakesNoNewFileStopsTheRun) {
  const DirectoryCase& c = GetParam();
  Preflight preflight;
  AddCombinedPreflight(preflight, inst_);
  AddConfigBoardsPreflight(preflight, inst_);
  AddLastReadPreflight(preflight, console_, inst_);
  host::FaultPlan plan;
  plan.FailAt = 1;
  plan.Error = EACCES;
  plan.Filter = "probe " + temp_ / c.dir + "/";
  host::SetFaultPlan(plan);

  try {
    preflight.Run();
    FAIL() << "no failure";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), 5);
    EXPECT_EQ(error.location(), "create " + temp_ / c.dir + "/" + c.file);
  }
}

INSTANTIATE_TEST_SUITE_P(Directories, UserTablesPreflightTest,
                         ::testing::Values(DirectoryCase{"MessageBase", "MSG", "LASTREAD.TMP"}),
                         [](const auto& param_info) { return param_info.param.label; });

}  // namespace
}  // namespace brdshufl
