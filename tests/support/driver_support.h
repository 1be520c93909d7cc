// Helpers for the end-to-end tests of the driver, the installation and the listing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/e2e.h"

namespace brdshufl::e2e {

// Succeeds when `screen` holds neither an escape character nor a bell, as plain output must.
::testing::AssertionResult IsPlainText(std::string_view screen);

// Runs brdshufl on `fixture` (Fixture::Run) and checks that its screen is plain text.
RunResult RunPlain(const Fixture& fixture, const std::vector<std::string>& args,
                   RunOptions options = {});

// Runs brdshufl on `fixture` as an unprivileged user (uid and gid 65534 through setpriv when
// the tests run as root, else as the current user), with QUICK and the work directory as
// Fixture::Run sets them.
RunResult RunUnprivileged(const Fixture& fixture, const std::vector<std::string>& args);

// The line that ends a stop which changed no installation file, before its "Runtime error".
inline constexpr const char* kNothingChangedLine = "Nothing Has Been Changed";

// "Runtime error NNN at LOCATION: REASON.", REASON being the words a sysop reads for NNN.
std::string RuntimeErrorText(int code, std::string_view location);

// The "Runtime error" line of a run stopped at `location` by two names that differ only in
// letter case.
std::string ClashErrorText(std::string_view location);

// The line before the "Runtime error" line when QUICKCFG.DAT does not open, for QUICK set to
// `quick` (empty: not set).
std::string QuickNoticeText(std::string_view quick);

// The screen of an installation that has just been loaded: the banner, rows 1 to 5.
std::vector<std::string> BannerLines();

// The screen of a /L run up to and including its "Writing: MSGCFG.LST" line.
std::vector<std::string> ListingScreenStart();

// The whole screen of a /L run that ends normally.
std::vector<std::string> ListingScreen();

// One line of MSGCFG.LST, with its CR LF, for area `area` named `name`.
std::string ListingLineBytes(int area, std::string_view name);

// The MSGCFG.LST that lists `names`, one line per record.
std::string ListingBytes(const std::vector<std::string>& names);

}  // namespace brdshufl::e2e
