/*
 * Builds the exact text and bytes that tests compare with the program's output, and starts the
 * program in two ways: as the current user or with root's rights dropped. The screen builders
 * stack: the banner opens the listing's start, which in turn opens the whole listing screen, so a
 * change to the banner reaches both. The bytes of the listing file are put together line by line
 * in the same manner.
 */
#include "support/driver_support.h"

#include <unistd.h>

#include <cstdio>
#include <map>

namespace brdshufl::e2e {

::testing::AssertionResult IsPlainText(std::string_view screen) {
  if (const size_t at = screen.find('\x1b'); at != std::string_view::npos) {
    return ::testing::AssertionFailure() << "escape character at byte " << at;
  }
  if (const size_t at = screen.find('\a'); at != std::string_view::npos) {
    return ::testing::AssertionFailure() << "bell character at byte " << at;
  }
  return ::testing::AssertionSuccess();
}

RunResult RunPlain(const Fixture& fixture, const std::vector<std::string>& args,
                   RunOptions options) {
  RunResult result = fixture.Run(args, std::move(options));
  EXPECT_TRUE(IsPlainText(result.out)) << "screen:\n" << result.out;
  return result;
}

RunResult RunUnprivileged(const Fixture& fixture, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = fixture.work();
  options.env = {{"QUICK", fixture.quick()}};
  // A user other than root has nothing to drop, and setpriv could not change the ids without
  // root's rights, so the program is run directly.
  if (::geteuid() != 0) return RunBrdshufl(args, options);
  // setpriv reads its own options first, then the program, then that program's arguments. Without
  // --clear-groups the root user's supplementary groups would stay and could still grant access to
  // files.
  std::vector<std::string> setpriv_args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                           BinaryPath()};
  setpriv_args.insert(setpriv_args.end(), args.begin(), args.end());
  RunResult result = RunProgram("/usr/bin/setpriv", setpriv_args, options);
  EXPECT_TRUE(IsPlainText(result.out)) << "screen:\n" << result.out;
  return result;
}

std::string RuntimeErrorText(int code, std::string_view location) {
  static const std::map<int, std::string> kReasons = {{2, "file not found"},
                                                      {3, "path not found"},
                                                      {5, "permission denied"},
                                                      {100, "read past the end of the file"},
                                                      {101, "disk full or write error"},
                                                      {162, "device error"}};
  // The code is padded to three digits, so 5 gives "005" and 162 stays "162".
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code);
  // A code that is not in the table gets the substitute words below, as the end iterator must not
  // be dereferenced.
  const auto reason = kReasons.find(code);
  return std::string("Runtime error ") + number + " at " + std::string(location) + ": " +
         (reason == kReasons.end() ? "(no reason known to the tests)" : reason->second) + ".";
}

std::string ClashErrorText(std::string_view location) {
  return "Runtime error 005 at " + std::string(location) +
         ": more than one file matches ignoring letter case.";
}

std::string QuickNoticeText(std::string_view quick) {
  const std::string rule = ": QUICK Must Name The QuickBBS System Directory";
  if (quick.empty()) return "QUICKCFG.DAT Is Looked For In /, As QUICK Is Not Set" + rule;
  return "QUICKCFG.DAT Is Looked For In " + std::string(quick) + ", Named By QUICK" + rule;
}

std::vector<std::string> BannerLines() { return {"", "BRDSHUFL V 2.00", "", "", ""}; }

std::vector<std::string> ListingScreenStart() {
  std::vector<std::string> lines = BannerLines();
  // The five banner rows and two blank ones put "Reading:" on row 8 and "Writing:" on row 9.
  lines.insert(lines.end(), {"", "", "Reading: MSGCFG.DAT", "Writing: MSGCFG.LST"});
  return lines;
}

std::vector<std::string> ListingScreen() {
  std::vector<std::string> lines = ListingScreenStart();
  lines.insert(lines.end(), {"", "You May Now Use MSGCFG.LST As A Master Area Listing"});
  return lines;
}

std::string ListingLineBytes(int area, std::string_view name) {
  const std::string number = std::to_string(area);
  // Number and blanks together fill six columns, so names line up: 7 takes 5 blanks, 42 takes 4
  // and 200 takes 3.
  const std::string blanks(area < 10 ? 5 : area < 100 ? 4 : 3, ' ');
  return "Area: " + number + blanks + std::string(name.empty() ? "Area Not Defined" : name) +
         "\r\n";
}

std::string ListingBytes(const std::vector<std::string>& names) {
  std::string bytes;
  for (size_t i = 0; i < names.size(); ++i) {
    // Areas count from 1, so names[0] is listed as area 1.
    bytes += ListingLineBytes(static_cast<int>(i + 1), names[i]);
  }
  return bytes;
}

}  // namespace brdshufl::e2e
