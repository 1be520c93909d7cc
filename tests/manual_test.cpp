// The manual BRDSHUFL.DOC that the usage text names: DOS text that a DOS editor reads as it is,
// covering every switch and every exit code, under the program's own version line.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common/scratch.h"
#include "core/exit_codes.h"
#include "core/version.h"
#include "driver/switches.h"
#include "host/dos_errors.h"

namespace brdshufl {
namespace {

std::string Manual() { return test_support::ReadFile(BRDSHUFL_SOURCE_DIR "/doc/BRDSHUFL.DOC"); }

// The lines of `text` without their CR LF.
std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Every line ends in CR LF, the last one too; there is no other control character (no tab, no
// Ctrl-Z) and no line wider than a DOS editor's 80 columns shows without scrolling.
TEST(ManualTest, IsDosTextOfCodePage437) {
  const std::string manual = Manual();
  ASSERT_TRUE(manual.ends_with("\r\n"));
  const std::vector<std::string> lines = DosLines(manual);
  size_t bytes = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    bytes += line.size() + 2;
    EXPECT_LE(line.size(), 79u) << "line " << i + 1;
    for (const char c : line) {
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
          << "line " << i + 1 << " holds the control character " << int(c);
    }
  }
  EXPECT_EQ(bytes, manual.size()) << "a CR or LF that is not part of a CR LF";
}

TEST(ManualTest, CarriesTheProgramsVersion) {
  const std::string manual = Manual();
  const std::vector<std::string> lines = DosLines(manual);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].substr(lines[0].find_first_not_of(' ')), kVersionLine);
  EXPECT_NE(manual.find("\"" + std::string(kVersionLine) + "\""), std::string::npos)
      << "the line --version prints";
}

// Each switch has a section of its own, headed "BRDSHUFL /X", and is in the contents.
TEST(ManualTest, DescribesEverySwitch) {
  const std::string manual = Manual();
  for (const Switch& row : Switches()) {
    const std::string letter(1, row.Letter);
    SCOPED_TRACE(letter);
    const std::regex heading(std::string("\r\nBRDSHUFL /") + letter + "   [A-Z][^\r]*\r\n-+\r\n");
    EXPECT_TRUE(std::regex_search(manual, heading));
    EXPECT_NE(manual.find(std::string("  BRDSHUFL /") + letter + "   "), std::string::npos);
  }
  for (const char* word : {"--help", "-h", "/?", "--version"}) {
    EXPECT_NE(manual.find(word), std::string::npos) << word;
  }
}

// The section on exit codes lists each code the program can end with at the start of a line.
TEST(ManualTest, ListsEveryExitCode) {
  const std::string manual = Manual();
  const size_t start = manual.find("\r\n7.  EXIT CODES\r\n");
  const size_t end = manual.find("\r\n8.  ", start);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string section = manual.substr(start, end - start);
  for (const int code :
       {kExitNormal, kExitProblemsFound, kExitNotDone, kExitFirstFileMissing, kExitOutOfMemory,
        kExitOperatorBreak, host::kFileNotFound, host::kPathNotFound, host::kTooManyOpenFiles,
        host::kAccessDenied, host::kNotSameDevice, host::kReadPastEnd, host::kDiskWriteError,
        host::kFileNotOpen, host::kDriveNotReady, host::kHardwareFailure}) {
    EXPECT_TRUE(std::regex_search(section, std::regex("\r\n  " + std::to_string(code) + " +\\S")))
        << "exit code " << code;
  }
}

}  // namespace
}  // namespace brdshufl
