// End-to-end tests of the driver: the switch and the usage text, operator breaks, closed
// standard descriptors, and plain output in a pipe.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/break_run.h"
#include "support/driver_support.h"
#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

const std::vector<std::string> kNames = {"General", "", "Local Talk", "Net Echo"};

std::vector<std::string> UsageScreen() {
  std::vector<std::string> lines = BannerLines();
  lines.insert(lines.end(), {
                                "Proper Command Line Switches For BRDSHUFL Are:",
                                "           /L To List Current Contents OF MSGCFG.DAT",
                                "",
                                "           /C To Do Compress Of MSGCFG.DAT Writing Unused",
                                "              Areas To The Bottom Of The List",
                                "",
                                "           /O To Create Files Neccessary To Allow ReArranging",
                                "              Of MSGCFG.DAT By Editing MSGCFG.IDX",
                                "",
                                "           /I To Compress MSGCFG.DAT With New Area Formats",
                                "           /U To Undo The Last Import, Putting Back Every File "
                                "It Changed",
                                "           /P To Preview What /I Would Change, Changing "
                                "Nothing",
                                "           /V To Check The Installation And List Every "
                                "Inconsistency",
                                "",
                                "Please Read File BRDSHUFL.DOC For Complete Information",
                                "",
                                "Program Aborting!",
                                "QUICK Names The QuickBBS Directory: QUICK=/srv/bbs/qbbs Or "
                                "QUICK=C:\\QBBS",
                                "DOSDRIVE_X Maps Drive X: To A Host Directory: "
                                "DOSDRIVE_C=/srv/dosc",
                                // A build run where it was built names the manual of its
                                // source tree.
                                "BRDSHUFL.DOC Is " BRDSHUFL_SOURCE_DIR "/doc/BRDSHUFL.DOC",
                            });
  return lines;
}

std::vector<std::string> Slots(const std::vector<std::string>& names) {
  std::vector<std::string> slots = names;
  slots.resize(kBoardSlots);
  return slots;
}

class DriverRunUsage : public ::testing::TestWithParam<std::vector<std::string>> {};

// No argument, or a first argument that is not one of the four switches: the usage text and
// exit code 0, with nothing written.
TEST_P(DriverRunUsage, ShowsTheUsageText) {
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);
  const auto before = SnapshotTree(dir.path());

  const RunResult result = RunPlain(fixture, GetParam());

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Lines(result.out), UsageScreen());
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(SnapshotTree(dir.path()), before);
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, DriverRunUsage,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{""},
                      std::vector<std::string>{"/x"}, std::vector<std::string>{"/ci"},
                      std::vector<std::string>{"/"}, std::vector<std::string>{"-c"},
                      std::vector<std::string>{"c"}, std::vector<std::string>{"/CX"},
                      std::vector<std::string>{"\\L"}, std::vector<std::string>{"L/"},
                      std::vector<std::string>{"/ L"}, std::vector<std::string>{"/x", "/L"}));

class DriverRunListSwitch : public ::testing::TestWithParam<std::vector<std::string>> {};

// /L in either case lists, whatever follows it; only the first word counts.
TEST_P(DriverRunListSwitch, Lists) {
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);

  const RunResult result = RunPlain(fixture, GetParam());

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Lines(result.out), ListingScreen());
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{"MSGCFG.LST"});
  EXPECT_EQ(ReadFile(fixture.WorkFile("MSGCFG.LST")), ListingBytes(Slots(kNames)));
}

INSTANTIATE_TEST_SUITE_P(Arguments, DriverRunListSwitch,
                         ::testing::Values(std::vector<std::string>{"/L"},
                                           std::vector<std::string>{"/l"},
                                           std::vector<std::string>{"/L more words"},
                                           std::vector<std::string>{"/L\tnext"},
                                           std::vector<std::string>{"/L", "more", "words"},
                                           std::vector<std::string>{"/l", "/O"},
                                           std::vector<std::string>{" /L"}));

class DriverRunUsageNeedsConfig : public ::testing::TestWithParam<std::vector<std::string>> {};

// The installation is loaded before a word that is not a switch is looked at: without
// QUICKCFG.DAT the usage text for it is not reached.
TEST_P(DriverRunUsageNeedsConfig, EndsWithFileNotFound) {
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteAreas(kNames);

  const RunResult result = RunPlain(fixture, GetParam());

  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(
      Lines(result.out),
      (std::vector<std::string>{QuickNoticeText(fixture.quick()),
                                RuntimeErrorText(2, "open " + fixture.quick() + "/QUICKCFG.DAT")}));
}

INSTANTIATE_TEST_SUITE_P(Arguments, DriverRunUsageNeedsConfig,
                         ::testing::Values(std::vector<std::string>{"/x"}));

enum class QuickSetting { kUnset, kMissingDirectory, kUnmappedDrive };

class DriverRunHelp : public ::testing::TestWithParam<std::tuple<std::string, QuickSetting>> {};

// The help words, no argument at all and --version need no installation: whatever QUICK says,
// they end with exit code 0 without a single file operation (the trace stays empty) and leave
// every directory as it was. The help words and no argument show exactly the screen of a word
// that is not a switch.
TEST_P(DriverRunHelp, AnswersWithoutTheInstallation) {
  const auto& [word, quick] = GetParam();
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);
  const std::string usage = RunPlain(fixture, {"/x"}).out;
  const std::string missing = dir / "missing";
  const auto before = SnapshotTree(dir.path());
  const auto names_before = ListDir(dir.path());
  RunOptions options;
  options.cwd = fixture.work();
  options.env = {{"BRDSHUFL_TRACE", "1"}};
  if (quick == QuickSetting::kUnset) options.unset = {"QUICK"};
  if (quick == QuickSetting::kMissingDirectory) options.env.emplace_back("QUICK", missing);
  if (quick == QuickSetting::kUnmappedDrive) options.env.emplace_back("QUICK", "E:\\QBBS");

  const RunResult result = RunBrdshufl({word}, options);

  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_TRUE(IsPlainText(result.out));
  EXPECT_EQ(result.out, word == "--version" ? "BRDSHUFL V 2.00\n" : usage);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(SnapshotTree(dir.path()), before);
  EXPECT_EQ(ListDir(dir.path()), names_before);
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{});
  EXPECT_FALSE(Exists(missing));
}

INSTANTIATE_TEST_SUITE_P(
    Words, DriverRunHelp,
    ::testing::Combine(::testing::Values("--help", "-h", "/?", "", "--version"),
                       ::testing::Values(QuickSetting::kUnset, QuickSetting::kMissingDirectory,
                                         QuickSetting::kUnmappedDrive)),
    [](const auto& test_case) {
      const std::string& word = std::get<0>(test_case.param);
      const QuickSetting quick = std::get<1>(test_case.param);
      const std::string name = word == "--help" ? "LongHelp"
                               : word == "-h"   ? "ShortHelp"
                               : word == "/?"   ? "QuestionMark"
                               : word.empty()   ? "NoArgument"
                                                : "Version";
      return name + (quick == QuickSetting::kUnset              ? "QuickUnset"
                     : quick == QuickSetting::kMissingDirectory ? "QuickMissing"
                                                                : "QuickOnUnmappedDrive");
    });

// An installation on which /I stops to ask whether to go on without AREAS.BBS: the work files
// of a /O run, and no AREAS.BBS. The first byte of QUICKCFG.DAT and of MSGHDR.BBS is "Y", so
// that a question that read an installation file as its keyboard would go on.
void PrepareImportQuestion(Fixture& fixture) {
  fixture.config().Bytes[0] = 'Y';
  fixture.WriteConfig();
  MsgHeaderRecord header;
  header.Bytes[0] = 'Y';
  header.SetBoard(3);
  fixture.WriteHeaders({header});
  fixture.WriteAreas(kNames);
  const RunResult exported = RunPlain(fixture, {"/O"});
  ASSERT_EQ(exported.exit_code, 0) << exported.out;
  ASSERT_TRUE(Exists(fixture.WorkFile("MSGCFG.IDX")));
}

constexpr std::string_view kQuestion = "Would You Like To continue (Y/N)";

class DriverRunBreak : public ::testing::TestWithParam<int> {};

// A break signal while the program waits for a key ends the run as Ctrl-Break does: "^C",
// exit code 255, every file as it was and no temporary file.
TEST_P(DriverRunBreak, EndsWithCaretC) {
  BRDSHUFL_SKIP_FOR_WINDOWS("Linux signals sent to the program");
  TempDir dir;
  Fixture fixture(dir);
  ASSERT_NO_FATAL_FAILURE(PrepareImportQuestion(fixture));
  const auto before = SnapshotTree(dir.path());
  RunOptions options;
  options.cwd = fixture.work();
  options.env = {{"QUICK", fixture.quick()}};
  options.timeout = std::chrono::seconds(20);

  const RunResult result =
      RunAndSignalAtPrompt(BinaryPath(), {"/I"}, options, kQuestion, GetParam());

  ASSERT_FALSE(result.timed_out) << result.out;
  EXPECT_EQ(result.exit_code, 255) << result.out;
  EXPECT_TRUE(IsPlainText(result.out));
  EXPECT_TRUE(result.out.ends_with("^C\nNothing Has Been Changed\n")) << result.out;
  EXPECT_EQ(result.out.find("Program Halted"), std::string::npos) << result.out;
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, DriverRunBreak, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& test_case) {
                           return test_case.param == SIGINT    ? "Interrupt"
                                  : test_case.param == SIGTERM ? "Terminate"
                                                               : "HangUp";
                         });

class DriverRunClosedDescriptor : public ::testing::TestWithParam<int> {};

// A standard descriptor closed at start: no file the program opens takes its place, so the
// question reads end of input (the answer N), and neither the screen, flushed before the key is
// read, nor the trace on standard error is ever written into an installation file.
TEST_P(DriverRunClosedDescriptor, NeverUsesAnInstallationFile) {
  BRDSHUFL_SKIP_FOR_WINDOWS("closed Linux file descriptors at the start (/bin/sh)");
  const int fd = GetParam();
  TempDir dir;
  Fixture fixture(dir);
  ASSERT_NO_FATAL_FAILURE(PrepareImportQuestion(fixture));
  const auto before = SnapshotTree(dir.path());
  RunOptions options;
  options.cwd = fixture.work();
  options.env = {{"QUICK", fixture.quick()}, {"BRDSHUFL_TRACE", "1"}};
  const std::string script = "exec " + std::to_string(fd) + "<&- \"$0\" /I";

  const RunResult result =
      WithoutUnseenProcesses(RunProgram("/bin/sh", {"-c", script, BinaryPath()}, options));

  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_TRUE(IsPlainText(result.out));
  if (fd != 1) {
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_GE(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[lines.size() - 3], kQuestion);
    EXPECT_EQ(lines[lines.size() - 2], "Program Halted At Operator Request!");
    EXPECT_EQ(lines.back(), "Nothing Has Been Changed");
  }
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

const char* DescriptorName(const ::testing::TestParamInfo<int>& test_case) {
  constexpr std::array<const char*, 3> kDescriptorNames = {"Input", "Output", "Error"};
  return kDescriptorNames[static_cast<size_t>(test_case.param)];
}

INSTANTIATE_TEST_SUITE_P(Descriptors, DriverRunClosedDescriptor, ::testing::Values(0, 1, 2),
                         DescriptorName);

struct LocaleCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  const char* marker;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class DriverRunLocale : public ::testing::TestWithParam<LocaleCase> {};

// The step marker, code 22, is "▬" in a UTF-8 locale and "-" otherwise.
TEST_P(DriverRunLocale, RendersTheStepMarker) {
  const LocaleCase& c = GetParam();
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);
  RunOptions options;
  options.env = c.env;
  if (c.env.empty()) options.unset = {"LANG"};

  const RunResult result = RunPlain(fixture, {"/O"}, options);

  EXPECT_EQ(result.exit_code, 0) << result.out;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GT(lines.size(), BannerLines().size()) << result.out;
  EXPECT_EQ(lines[BannerLines().size()], std::string(c.marker) + " Reading :  MSGCFG.DAT");
  if (std::string_view(c.marker) == "-") {
    EXPECT_EQ(result.out.find("\xE2\x96\xAC"), std::string::npos) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DriverRunLocale,
    ::testing::Values(LocaleCase{"Utf8", {{"LANG", "C.UTF-8"}}, "\xE2\x96\xAC"},
                      LocaleCase{"Utf8Alias", {{"LANG", "en_US.utf8"}}, "\xE2\x96\xAC"},
                      LocaleCase{"Plain", {{"LANG", "C"}}, "-"}, LocaleCase{"NoLocale", {}, "-"},
                      LocaleCase{"LcAllWins", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}}, "-"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace brdshufl::e2e
