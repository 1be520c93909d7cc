#include "driver/program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/scratch.h"
#include "core/area_config.h"
#include "core/system_config.h"
#include "host/capture_screen.h"
#include "host/file_seam.h"
#include "host/keyboard.h"
#include "host/native_fs.h"

namespace brdshufl {
namespace {

namespace fs = std::filesystem;

// The banner as the transcript holds it: a line end before the text and four after it. The
// --version line is shorter and has none of this framing.
constexpr const char* kBanner = "\nBRDSHUFL V 2.00 \n\n\n\n";

// Runs the program in a fresh directory, which is the current directory and holds the
// installation (QUICKCFG.DAT and a MSGCFG.DAT of two areas).
class ProgramTest : public ::testing::Test {
 protected:
  // QUICKCFG.DAT is one default record, and MSGCFG.DAT holds the area records end to end, Alpha
  // before Bravo. Both streams are closed by their destructors, so the bytes are on disk before a
  // test body starts.
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    fs::current_path(dir_);
    const SystemConfigRecord config;
    std::ofstream(dir_ + "/QUICKCFG.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(config.Bytes.data()), SystemConfigRecord::kSize);
    std::ofstream areas(dir_ + "/MSGCFG.DAT", std::ios::binary);
    for (const char* name : {"Alpha", "Bravo"}) {
      AreaConfigRecord record;
      record.SetName(name);
      areas.write(reinterpret_cast<const char*>(record.Bytes.data()), AreaConfigRecord::kSize);
    }
    env_["QUICK"] = dir_;
  }

  // Runs before the members are destroyed, so the process has left the scratch directory by the
  // time temp_ goes.
  void TearDown() override {
    host::SetFaultPlan({});
    fs::current_path(saved_cwd_);
  }

  int Run(std::vector<std::string> args) { return Run(std::move(args), screen_); }
  int Run(std::vector<std::string> args, host::CaptureScreen& screen) {
    // Looks the name up in env_ at each call, so a test may change a variable between runs. A name
    // that is not in the map reads as an empty string.
    HostServices services{screen, keyboard_, [this](std::string_view name) {
                            const auto it = env_.find(std::string(name));
                            return it == env_.end() ? std::string() : it->second;
                          }};
    return RunProgram(args, services);
  }

  // Every end passes through the exit handler.
  void ExpectExitHandlerRan() const {
    EXPECT_TRUE(screen_.cursor_visible());
    EXPECT_TRUE(screen_.finished());
  }

  // Must stay declared before dir_, which is initialised from it.
  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
  fs::path saved_cwd_;
  std::map<std::string, std::string> env_;
  host::CaptureScreen screen_;
  host::ScriptedKeyboard keyboard_{""};
};

// The first bell comes from RunModes and the second from the usage, with the banner between them.
// Searching backwards from position 0 finds a match at the very start or none, so this tests the
// beginning of the transcript.
TEST_F(ProgramTest, NoArgumentBeepsBeforeAndAfterTheBannerAndShowsTheUsage) {
  EXPECT_EQ(Run({}), 0);
  const std::string& transcript = screen_.transcript();
  EXPECT_EQ(transcript.rfind(std::string("\a") + kBanner + "\aProper Command Line Switches", 0), 0u)
      << transcript;
  EXPECT_EQ(screen_.bells(), 2);
  ExpectExitHandlerRan();
}

TEST_F(ProgramTest, SwitchThatDoesNotParseShowsTheUsageWithOneBeep) {
  for (const char* word : {"/x", "/ci", "/", "-c", "c", "/CX"}) {
    SCOPED_TRACE(word);
    // A screen for each word, so that the bells and the transcript start empty every time.
    host::CaptureScreen screen;
    EXPECT_EQ(Run({word}, screen), 0);
    EXPECT_EQ(screen.bells(), 1);
    EXPECT_EQ(screen.transcript().rfind(std::string(kBanner) + "\aProper Command Line", 0), 0u);
    EXPECT_NE(screen.transcript().find("Program Aborting!\n"), std::string::npos);
    EXPECT_TRUE(screen.cursor_visible());
  }
}

// The help words show what a word that is not a switch shows, and --version its line, with
// no file operation at all: the installation is not even looked for.
TEST_F(ProgramTest, HelpAndVersionNeedNoInstallation) {
  // The output for a wrong switch, taken while the installation is still there, is what the help
  // words must reproduce once it is gone.
  ASSERT_EQ(Run({"/x"}), 0);
  const std::string usage = screen_.transcript();
  fs::remove(dir_ + "/QUICKCFG.DAT");
  env_["QUICK"] = "E:\\QBBS";  // an unmapped drive would be named if QUICK were read
  for (const auto& [word, transcript] : std::vector<std::pair<std::string, std::string>>{
           {"--help", usage}, {"-h", usage}, {"/?", usage}, {"--version", "BRDSHUFL V 2.00\n"}}) {
    SCOPED_TRACE(word);
    // An empty plan starts the count of file operations afresh, so the /x run above does not weigh
    // on the words tested here.
    host::SetFaultPlan({});
    host::CaptureScreen screen;
    EXPECT_EQ(Run({word}, screen), 0);
    EXPECT_EQ(screen.transcript(), transcript);
    EXPECT_EQ(host::CountedFileOperations(), 0u);
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_TRUE(screen.finished());
  }
}

// As the manual page promises: no argument shows the usage text wherever the program runs.
TEST_F(ProgramTest, NoArgumentShowsTheUsageWithoutReadingTheInstallation) {
  fs::remove(dir_ + "/QUICKCFG.DAT");
  env_.erase("QUICK");
  host::SetFaultPlan({});
  EXPECT_EQ(Run({}), 0);
  EXPECT_NE(screen_.transcript().find("\aProper Command Line Switches For BRDSHUFL Are:\n"),
            std::string::npos)
      << screen_.transcript();
  EXPECT_EQ(host::CountedFileOperations(), 0u);
  ExpectExitHandlerRan();
}

TEST_F(ProgramTest, UnmappedDriveIsNamedBeforeTheRuntimeError) {
  if (host::native::DrivesAreNative()) GTEST_SKIP() << "drive letters are the host's own";
  env_["QUICK"] = "E:\\QBBS";
  EXPECT_EQ(Run({"/L"}), 3);
  EXPECT_EQ(screen_.transcript(),
            "Drive E: is not mapped: set DOSDRIVE_E to its host directory\n"
            "Nothing Has Been Changed\n"
            // Wrapped at a blank to the 80 columns of the screen.
            "QUICKCFG.DAT Is Looked For In E:\\QBBS, Named By QUICK: QUICK Must Name The\n"
            "  QuickBBS System Directory\n"
            "Runtime error 003 at open E:\\QBBS\\QUICKCFG.DAT: path not found.\n");
  ExpectExitHandlerRan();
}

TEST_F(ProgramTest, RuntimeErrorInTheMiddleOfALineStartsALineOfItsOwn) {
  // The export stands at column 14 of its status line when BRDSHUFL.NUM fails to be created.
  host::SetFaultPlan({1, EIO, dir_ + "/BRDSHUFL.NUM", false});
  const int code = Run({"/O"});
  EXPECT_EQ(code, 162);
  EXPECT_EQ(screen_.RowText(10), "Writing Out: Bravo");
  EXPECT_EQ(screen_.RowText(11), "Nothing Has Been Changed");
  // The line is wrapped to the screen's 80 columns, where the path may start a row of its own.
  EXPECT_EQ(screen_.RowStartingWith("Runtime error 162 at create"), 12);
  EXPECT_NE(
      screen_.transcript().find("Bravo\nNothing Has Been Changed\nRuntime error 162 at create"),
      std::string::npos)
      << screen_.transcript();
  ExpectExitHandlerRan();
}

// A lower-case switch is accepted, and the word after it does not change the outcome.
TEST_F(ProgramTest, ListingRunEndsWithZeroThroughTheExitHandler) {
  EXPECT_EQ(Run({"/l", "ignored"}), 0);
  EXPECT_NE(screen_.transcript().find("You May Now Use MSGCFG.LST As A Master Area Listing\n"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ + "/MSGCFG.LST"));
  ExpectExitHandlerRan();
}

}  // namespace
}  // namespace brdshufl
