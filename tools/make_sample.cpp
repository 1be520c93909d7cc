// brdshufl-sample: writes a sample QuickBBS installation for brdshufl to work on, and says how to
// run brdshufl on it.
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sample_installation.h"

namespace {

namespace sample = brdshufl::sample;

// Covers what goes wrong after the command line was accepted, such as a target directory that is
// not empty, and a summary that could not be written to standard output.
constexpr int kFailureExitCode = 1;
constexpr int kUsageExitCode = 2;

// Goes to standard output for --help and to standard error after a usage error. The limits and
// defaults are spelled out by hand here, while SetOption takes its limits from the sample::kMax
// constants, so a changed limit has to be changed in both places.
constexpr std::string_view kUsage =
    "usage: brdshufl-sample --dir DIR [--seed N] [--areas N] [--messages N] [--users N]\n"
    "                       [--menus N] [--areas-lines N] [--links N] [--menu-records N]\n"
    "                       [--relative-paths] [--stale-references]\n"
    "\n"
    "Writes a sample QuickBBS installation into DIR, which must be new or empty:\n"
    "DIR/QBBS (QUICKCFG.DAT, MSGCFG.DAT, AREAS.BBS, COMBINED.BBS), DIR/QBBS/MSG (the message\n"
    "base and LASTREAD.BBS), DIR/QBBS/MENUS (menu files), and DIR/WORK, an empty directory to\n"
    "run brdshufl in. The same options always give the same files.\n"
    "\n"
    "  --dir DIR      where to write the installation (required)\n"
    "  --seed N       seed of the generator, 0 to 18446744073709551615 (default 1)\n"
    "  --areas N      areas in use among the 200 slots, 0 to 200 (default 120)\n"
    "  --messages N   message headers, 0 to 32767 (default 2000)\n"
    "  --users N      users of COMBINED.BBS and LASTREAD.BBS, 0 to 100000 (default 50)\n"
    "  --menus N      menu files, 0 to 100 (default 3)\n"
    "  --areas-lines N\n"
    "                 lines of AREAS.BBS, 0 to 1000: comment and pass-through lines are added\n"
    "                 up to that many (default 0: the lines the areas need and a few others)\n"
    "  --links N      links on each numbered and pass-through line of AREAS.BBS, 0 to 100\n"
    "                 (default 0: 1 to 5, and a few lines far longer)\n"
    "  --menu-records N\n"
    "                 records of each menu file, 0 to 1000 (default 0: 8 to 24, varying)\n"
    "  --relative-paths\n"
    "                 QUICKCFG.DAT names the message base and menu directories relative to\n"
    "                 DIR/WORK, so that a copy of DIR refers to its own files (default: by\n"
    "                 their absolute paths where those fit)\n"
    "  --stale-references\n"
    "                 what emptied areas leave behind, each a problem brdshufl /V reports:\n"
    "                 messages not deleted, AREAS.BBS lines and menu commands on empty slots,\n"
    "                 and a second AREAS.BBS line for a few areas (default: the files agree)\n"
    "\n"
    "The largest installation, as the benchmark writes it:\n"
    "  --areas 150 --areas-lines 400 --links 30 --messages 32767 --users 20000\n"
    "  --menus 100 --menu-records 40 --relative-paths\n";

// Marks a mistake in the command line itself, which main answers with the usage text and exit code
// 2. It derives from std::exception through std::runtime_error, so main has to catch it ahead of
// the general handler.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// When `help` is set, parsing stopped early: `dir` may still be empty and the options incomplete,
// so `help` must be looked at first.
struct CommandLine {
  std::string dir;
  sample::SampleOptions options;
  bool help = false;
};

// Takes plain decimal digits only. std::from_chars skips no blanks and accepts no "+", nor a "-"
// for an unsigned type, and it reports a value beyond 64 bits as an error. For "12x" it succeeds
// but stops at the "x", which the comparison with `end` turns into an error.
uint64_t ParseNumber(std::string_view option, std::string_view text, uint64_t max) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value > max) {
    throw UsageError(std::string(option) + " takes a number from 0 to " + std::to_string(max) +
                     ", not \"" + std::string(text) + "\"");
  }
  return value;
}

// `max` must not be negative, as it would become a huge unsigned limit. With that kept, the result
// fits an int because it is at most `max`.
int ParseCount(std::string_view option, std::string_view text, int max) {
  return static_cast<int>(ParseNumber(option, text, static_cast<uint64_t>(max)));
}

// The options that take a value; the two flags are matched separately in ParseCommandLine. A name
// added here needs its own branch in SetOption, or its value ends up in MenuRecords.
constexpr std::string_view kOptionNames[] = {"--dir",         "--seed",  "--areas",
                                             "--messages",    "--users", "--menus",
                                             "--areas-lines", "--links", "--menu-records"};

bool IsOption(std::string_view name) {
  for (const std::string_view option : kOptionNames) {
    if (name == option) return true;
  }
  return false;
}

// `name` must have passed IsOption, since the last branch takes whatever is left as
// --menu-records. An option given twice keeps its later value.
void SetOption(CommandLine& line, std::string_view name, std::string_view value) {
  sample::SampleOptions& options = line.options;
  if (name == "--dir") {
    line.dir = value;
  } else if (name == "--seed") {
    options.Seed = ParseNumber(name, value, std::numeric_limits<uint64_t>::max());
  } else if (name == "--areas") {
    options.Areas = ParseCount(name, value, sample::kMaxAreas);
  } else if (name == "--messages") {
    options.Messages = ParseCount(name, value, sample::kMaxMessages);
  } else if (name == "--users") {
    options.Users = ParseCount(name, value, sample::kMaxUsers);
  } else if (name == "--menus") {
    options.Menus = ParseCount(name, value, sample::kMaxMenus);
  } else if (name == "--areas-lines") {
    options.AreasLines = ParseCount(name, value, sample::kMaxAreasLines);
  } else if (name == "--links") {
    options.Links = ParseCount(name, value, sample::kMaxLinks);
  } else {
    options.MenuRecords = ParseCount(name, value, sample::kMaxMenuRecords);
  }
}

// Options as "--name VALUE" or "--name=VALUE".
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Help wins over everything after it and over the missing --dir, but a mistake to its left has
    // already been thrown.
    if (arg == "--help" || arg == "-h") {
      line.help = true;
      return line;
    }
    // Flags match as whole words, so "--relative-paths=1" gets past this test and is refused as an
    // unknown option.
    if (arg == "--relative-paths") {
      line.options.RelativePaths = true;
      continue;
    }
    if (arg == "--stale-references") {
      line.options.StaleReferences = true;
      continue;
    }
    if (!arg.starts_with("--"))
      throw UsageError("unexpected argument \"" + std::string(arg) + "\"");
    const size_t equals = arg.find('=');
    // Without "=", `equals` is npos and the name is the whole argument. Only the first "=" splits,
    // so "--dir=a=b" gives the directory "a=b".
    const std::string_view name = arg.substr(0, equals);
    if (!IsOption(name)) throw UsageError("unknown option \"" + std::string(name) + "\"");
    if (equals != std::string_view::npos) {
      SetOption(line, name, arg.substr(equals + 1));
    } else if (i + 1 < argc) {
      // The next argument is the value whatever it looks like: "--dir --seed" names a directory
      // "--seed". The increment keeps the loop from reading it again as an option.
      SetOption(line, name, argv[++i]);
    } else {
      throw UsageError(std::string(name) + " needs a value");
    }
  }
  // Also catches an empty value, as in "--dir=".
  if (line.dir.empty()) throw UsageError("--dir DIR is required");
  return line;
}

// `text` as one word for a POSIX shell.
std::string ShellWord(std::string_view text) {
  // An empty text is not plain: it has to come out as '' or the shell would see no word at all.
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._+-:,@%=") == std::string_view::npos;
  if (plain) return std::string(text);
  std::string word = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// brdshufl as built beside this program, else by its bare name.
std::string ProgramPath(const char* argv0) {
  const std::filesystem::path self(argv0 != nullptr ? argv0 : "");
  // A bare command name, as when the shell found the program through PATH, says nothing about its
  // directory.
  if (!self.has_parent_path()) return "brdshufl";
  std::error_code error;
  // Made absolute because the printed commands change to WORK first, where a relative path would
  // no longer lead to the program. The error_code overloads keep a failed lookup from throwing, so
  // it ends in the bare name.
  const std::filesystem::path program =
      std::filesystem::absolute(self.parent_path() / "brdshufl", error);
  return !error && std::filesystem::exists(program, error) ? program.lexically_normal().string()
                                                           : "brdshufl";
}

// The counts are those asked for in `options`; the paths come from `inst`, as they were actually
// used.
void PrintSummary(const sample::SampleInstallation& inst, const sample::SampleOptions& options,
                  const std::string& program) {
  std::cout << "Sample installation (seed " << options.Seed << ") written to " << inst.RootDir
            << ":\n"
            << "  QBBS/        QUICKCFG.DAT, MSGCFG.DAT (" << options.Areas
            << " of 200 areas in use), AREAS.BBS,\n"
            << "               COMBINED.BBS (" << options.Users << " users)\n"
            << "  QBBS/MSG/    MSGHDR.BBS (" << options.Messages
            << " messages), MSGIDX.BBS, MSGTOIDX.BBS, MSGINFO.BBS,\n"
            << "               LASTREAD.BBS\n"
            << "  QBBS/MENUS/  " << options.Menus << " menu files\n"
            << "  WORK/        empty: run brdshufl here\n";
  // Can be true without --relative-paths, when an absolute path was too long for its field, hence
  // the two explanations.
  if (inst.RelativePaths) {
    std::cout << "QUICKCFG.DAT names the message base and menu directories relative to WORK\n"
              << "(../QBBS/MSG/, ../QBBS/MENUS/)"
              << (options.RelativePaths ? ", as asked."
                                        : ": their absolute paths would not fit its 66 characters.")
              << " Run brdshufl from WORK.\n";
  }
  // The "cd" comes first because relative paths in QUICKCFG.DAT start from WORK. QUICK is set in
  // front of the command, so it holds for that one run.
  std::cout << "\nTo run brdshufl on it:\n"
            << "  cd " << ShellWord(inst.WorkDir) << "\n"
            << "  QUICK=" << ShellWord(inst.QuickDir) << " " << ShellWord(program) << " /L\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const CommandLine line = ParseCommandLine(argc, argv);
    if (line.help) {
      std::cout << kUsage;
      return 0;
    }
    const sample::SampleInstallation inst = sample::WriteSampleInstallation(line.dir, line.options);
    // argv[0] is read only when it exists, as argc may be 0.
    PrintSummary(inst, line.options, ProgramPath(argc > 0 ? argv[0] : nullptr));
    // Buffered output can fail as late as this, so the flush has to come before the stream's state
    // decides the exit code.
    std::cout.flush();
    return std::cout ? 0 : kFailureExitCode;
  } catch (const UsageError& error) {
    std::cerr << "brdshufl-sample: " << error.what() << "\n\n" << kUsage;
    return kUsageExitCode;
  } catch (const std::exception& error) {
    std::cerr << "brdshufl-sample: " << error.what() << "\n";
    return kFailureExitCode;
  }
}
