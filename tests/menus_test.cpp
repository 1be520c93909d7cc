// End-to-end tests of the menu step: the message-area commands of the menu files follow their
// areas after /C and /I, the BADMENU.TXT and MENU.ERR reports byte for byte, where the menu
// directory is found, and the checks that stop the import before anything changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "menus/menu_record.h"
#include "menus/menu_reports.h"
#include "menus/menu_step.h"
#include "support/area_order.h"
#include "support/driver_support.h"
#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// MenuLines() and ScreenHasLine() look for these texts among the lines of the screen, and
// MenuLines() compares whole lines with ==, so a change in wording, even of one blank, makes a
// notice vanish from its result instead of showing up as different.
const std::string kStepLine = "\u25ac Rebuilding Menu Records";
const std::string kObsoleteNotice = "\u25ac Found Obsolete Menu Record. Please See BADMENU.TXT";
const std::string kErrorNotice =
    "\u25ba Error Processing Menu Record!See File MENU.ERR For More Information";
// Tests of a completed run expect this line on the screen; tests of a stopped or undone run expect
// it to be absent.
const std::string kReady = "QuickBBS Message Base Is Ready For Use!";

// After /C: One 1, Three 2, Four 3, Six 4, Seven 5, Ten 6, Eleven 7, Twelve 8; boards 2, 5, 8,
// 9 and 13 to 200 are dropped.
const Names kGappedNames = {"One",   "", "Three", "Four", "",       "Six",
                            "Seven", "", "",      "Ten",  "Eleven", "Twelve"};

// A menu command whose other bytes follow a pattern of `seed`, so that a test can see that
// they are kept.
MenuRecord Command(uint8_t type, std::string_view data, int seed = 1) {
  // The pattern goes in first and the setters run after it, so they overwrite their own fields and
  // leave the pattern elsewhere. With seed 1, byte 0 is (53 + 0 + 1) & 0x7F = 54 and byte 1 is 65;
  // the mask keeps each value below 128. Different seeds make records of one file differ, so a
  // record written to the wrong place shows up.
  MenuRecord record;
  for (size_t i = 0; i < record.Bytes.size(); ++i) {
    record.Bytes[i] = static_cast<uint8_t>((static_cast<size_t>(seed) * 53 + i * 11 + 1) & 0x7F);
  }
  record.SetMenuType(type);
  record.SetOptionalData(data);
  return record;
}

// Builds the expected form of a renumbered record. The record is taken by value, so the caller's
// original stays as it is, and the copy differs from it just in what SetOptionalData() writes;
// comparing whole files then proves that the other bytes were kept.
MenuRecord WithData(MenuRecord record, std::string_view data) {
  record.SetOptionalData(data);
  return record;
}

// The image of a menu file: the records one after the other with nothing before or between them,
// then `tail`, which stands for bytes after the last whole record.
std::string MenuBytes(const std::vector<MenuRecord>& records, std::string_view tail = {}) {
  std::string bytes;
  for (const MenuRecord& record : records) bytes += RecordBytes(record);
  return bytes + std::string(tail);
}

// The screen lines that the menu step and its reports write, in order.
std::vector<std::string> MenuLines(const std::string& screen) {
  // Repeated lines are kept, because the tests check how often a notice appears as well as its
  // place in the order.
  std::vector<std::string> lines;
  for (const std::string& line : Lines(screen)) {
    if (line == kStepLine || line == kObsoleteNotice || line == kErrorNotice) lines.push_back(line);
  }
  return lines;
}

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty string is found at every position and the loop would
// not end.
std::string Replace(std::string text, std::string_view from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// An installation with the areas `names`, an AREAS.BBS, and QUICKCFG.DAT naming the menu
// directory `menu_path` ($DIR standing for the temporary directory); drive C: is the temporary
// directory. Menus are written to QBBS/MENUS unless a test says otherwise.
struct MenuInstallation {
  // The order of the members matters: `f` and `env` are initialized from `dir`, so `dir` has to be
  // declared before them. It is also destroyed after them.
  TempDir dir;
  Fixture f{dir};
  std::vector<std::pair<std::string, std::string>> env{{"DOSDRIVE_C", dir.path()}};

  // QBBS/MENUS is created whatever `menu_path` says. A test whose menus belong elsewhere has to
  // create that directory itself and reach it through Path(), as Menu() always points into
  // QBBS/MENUS.
  explicit MenuInstallation(const Names& names, std::string_view menu_path = "C:\\QBBS\\MENUS\\") {
    fs::create_directories(dir / "QBBS/MENUS");
    f.config().SetMenuPath(Replace(std::string(menu_path), "$DIR", dir.path()));
    f.WriteBasic(names);
    f.WriteAreasBbs("; echomail areas\r\n");
  }

  std::string Path(std::string_view relative) const { return dir / relative; }
  std::string Menu(std::string_view name) const { return Path("QBBS/MENUS/" + std::string(name)); }
  std::string Work(std::string_view name) const { return f.WorkFile(name); }

  RunResult Run(const std::vector<std::string>& args,
                std::vector<std::pair<std::string, std::string>> more_env = {}) const {
    // The options start from a copy of `env`, so what a test adds for one run, such as a fault or
    // a trace, does not carry over to the next run of the same installation.
    RunOptions options;
    options.env = env;
    options.env.insert(options.env.end(), more_env.begin(), more_env.end());
    return f.Run(args, options);
  }
};

// ---------------------------------------------------------------------------------------------
// Renumbering

TEST(Menus, CompressRenumbersEveryMenuFileAndKeepsEverythingElse) {
  MenuInstallation inst(kGappedNames);
  // With the new numbers of /C, area 3 becomes 2 and the 12 behind "/M=" becomes 8. The other
  // three stay: a type 5 record with a bare "12" has no "/M=" parameter, "*3" does not begin with
  // a digit and yet is no error for type 24, and area 1 keeps its number.
  const MenuRecord main[] = {Command(23, "3 /T", 1), Command(1, "MSG /M=12 /X", 2),
                             Command(5, "12", 3), Command(24, "*3", 4), Command(27, "1 /T", 5)};
  // Here 11 becomes 7, which shortens the data by a character, and the 10 behind a lower-case
  // "/m=" becomes 6 with the letter case of the parameter kept.
  const MenuRecord msgs[] = {Command(25, "11", 6), Command(7, "/m=10 x", 7)};
  const MenuRecord tail[] = {Command(24, "6 x", 8), Command(24, "7", 9)};
  // The literal is split because a hex escape takes in all hex digits that follow it: written as
  // one string, "\x1a3" would be a single, too large escape. The tail looks like a renumberable "3
  // /T" so that a change to it would be noticed.
  const std::string trailing =
      "\x1a"
      "3 /T";  // 5 bytes, not a whole record
  WriteFile(inst.Menu("MAIN.MNU"), MenuBytes({std::begin(main), std::end(main)}));
  WriteFile(inst.Menu("msgs.mnu"), MenuBytes({std::begin(msgs), std::end(msgs)}));
  WriteFile(inst.Menu("Tail.Mnu"), MenuBytes({std::begin(tail), std::end(tail)}, trailing));
  WriteFile(inst.Menu("empty.mnu"), "");
  // The first 100 bytes of a record that would be renumbered if it were whole. A file with less
  // than one record has to come through unchanged.
  const std::string partial = RecordBytes(Command(23, "3 /T")).substr(0, 100);
  WriteFile(inst.Menu("short.MNU"), partial);
  // Not menu files, and menus outside the menu directory: never touched.
  const std::string untouched = MenuBytes({Command(23, "3 /T")});
  // Near misses of the name pattern: another extension, the name MNU without a dot, and .mnu in
  // the middle of the name. The last two are proper menu names, but in the work and QuickBBS
  // directories.
  for (const std::string& path : {inst.Menu("MAIN.BAK"), inst.Menu("MNU"), inst.Menu("x.mnu.old"),
                                  inst.Work("WORK.MNU"), inst.f.QuickFile("QUICK.MNU")}) {
    WriteFile(path, untouched);
  }
  // Reports of an earlier run, under other letter cases: left as they are.
  WriteFile(inst.Work("BadMenu.TXT"), "old obsolete records\r\n");
  WriteFile(inst.Work("menu.err"), "old errors\r\n");

  const RunResult run = inst.Run({"/C"});

  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, kReady));
  // The step line alone: none of these records is reported, neither the "*3" nor the "12" without
  // a parameter.
  EXPECT_EQ(MenuLines(run.out), std::vector<std::string>{kStepLine});
  EXPECT_EQ(ReadFile(inst.Menu("MAIN.MNU")),
            MenuBytes({WithData(main[0], "2 /T"), WithData(main[1], "MSG /M=8 /X"), main[2],
                       main[3], main[4]}));
  EXPECT_EQ(ReadFile(inst.Menu("msgs.mnu")),
            MenuBytes({WithData(msgs[0], "7"), WithData(msgs[1], "/m=6 x")}));
  EXPECT_EQ(ReadFile(inst.Menu("Tail.Mnu")),
            MenuBytes({WithData(tail[0], "4 x"), WithData(tail[1], "5")}, trailing));
  EXPECT_EQ(ReadFile(inst.Menu("empty.mnu")), "");
  EXPECT_EQ(ReadFile(inst.Menu("short.MNU")), partial);
  for (const std::string& path : {inst.Menu("MAIN.BAK"), inst.Menu("MNU"), inst.Menu("x.mnu.old"),
                                  inst.Work("WORK.MNU"), inst.f.QuickFile("QUICK.MNU")}) {
    EXPECT_EQ(ReadFile(path), untouched) << path;
  }
  EXPECT_EQ(ReadFile(inst.Work("BadMenu.TXT")), "old obsolete records\r\n");
  EXPECT_EQ(ReadFile(inst.Work("menu.err")), "old errors\r\n");
  // The listing also proves that no second BADMENU.TXT or MENU.ERR was created beside the files
  // with other letter cases.
  EXPECT_EQ(ListDir(inst.f.work()),
            (std::vector<std::string>{"BRDSHUFL.MAP", "BadMenu.TXT", "WORK.MNU", "menu.err"}));
}

// The operations of the traced run `run` on each menu file of `inst`: "kind" to count, by name.
std::map<std::string, std::map<std::string, int>> MenuOperations(const MenuInstallation& inst,
                                                                 const RunResult& run) {
  // A traced line has the form "brdshufl: op 12: open /path". The prefix itself contains ": ", so
  // the search for the colon after the number has to begin behind the prefix; the kind of
  // operation then ends at the next blank, and the rest of the line is the path, blanks included.
  constexpr std::string_view kOperation = "brdshufl: op ";
  // The canonical path has symbolic links resolved, which matters where the temporary directory is
  // reached through one. The slash at the end keeps out operations on the directory itself and on
  // neighbours whose names merely begin the same.
  const std::string menus = fs::canonical(inst.Path("QBBS/MENUS")).string() + "/";
  std::map<std::string, std::map<std::string, int>> operations;
  for (const std::string& line : Lines(run.err)) {
    if (!line.starts_with(kOperation)) continue;
    const size_t colon = line.find(": ", kOperation.size());
    const size_t blank = line.find(' ', colon + 2);
    // Both positions are checked before either is used to cut the line; a traced line without a
    // path is skipped.
    if (colon == std::string::npos || blank == std::string::npos) continue;
    const std::string path = line.substr(blank + 1);
    if (!path.starts_with(menus)) continue;
    ++operations[path.substr(menus.size())][line.substr(colon + 2, blank - colon - 2)];
  }
  return operations;
}

// The preflight opens and reads each menu file once and keeps its bytes for the plan and the
// run; a file past what is kept (one larger than all the others together may be) is opened
// again by each pass, and renumbered the same.
TEST(Menus, EachMenuFileIsReadOnceWhileItFitsWhatIsKept) {
  MenuInstallation inst(kGappedNames);
  const MenuRecord moved = Command(23, "3 /T", 1);
  const MenuRecord kept = Command(5, "12", 2);
  // The division rounds down, so one record more makes the file larger than kKeptMenuBytes by
  // itself, whatever the record size. The records to renumber are the second and the last, so a
  // pass that handles just the beginning of the large file would fail the test.
  std::vector<MenuRecord> large(kKeptMenuBytes / MenuRecord::kSize + 1, kept);
  large[1] = moved;
  large.back() = moved;
  WriteFile(inst.Menu("BIG.MNU"), MenuBytes(large, "\x1a"));
  WriteFile(inst.Menu("MAIN.MNU"), MenuBytes({kept, moved}));
  WriteFile(inst.Menu("same.mnu"), MenuBytes({kept}));

  const RunResult run = inst.Run({"/C"}, {{"BRDSHUFL_TRACE", "1"}});

  ASSERT_EQ(run.exit_code, 0) << run.out;
  const MenuRecord renumbered = WithData(moved, "2 /T");
  large[1] = renumbered;
  large.back() = renumbered;
  EXPECT_EQ(ReadFile(inst.Menu("BIG.MNU")), MenuBytes(large, "\x1a"));
  EXPECT_EQ(ReadFile(inst.Menu("MAIN.MNU")), MenuBytes({kept, renumbered}));
  EXPECT_EQ(ReadFile(inst.Menu("same.mnu")), MenuBytes({kept}));
  // Not const, as operator[] is used for the lookups: a file or kind that the trace does not
  // mention counts as 0 and fails the comparison instead of throwing.
  auto operations = MenuOperations(inst, run);
  for (const char* name : {"MAIN.MNU", "same.mnu"}) {
    // MAIN.MNU is renumbered while same.mnu is not, and both expect a single open, so rewriting a
    // kept file must not show up as another open of its name.
    EXPECT_EQ(operations[name]["open"], 1) << name;
    EXPECT_EQ(operations[name]["read"], 1) << name;
  }
  EXPECT_EQ(operations["BIG.MNU"]["open"], 3);  // the preflight, the plan and the run
}

// Area 12 moves to the top: it becomes 1 and areas 1 to 11 move up by one.
TEST(Menus, ImportFollowsGrowingAndShrinkingNumbersAndRefusesWhatItCannotRewrite) {
  Names names;
  for (int board = 1; board <= 12; ++board) names.push_back("Area " + std::to_string(board));
  MenuInstallation inst(names);
  // 77 characters put the data right at its limit. "9 " and the x's make 79, which grow to 80 when
  // 9 becomes 10 and still fit; "9 x" and the x's make 80 already and would need 81, so that
  // record is refused and stays whole.
  const std::string x77(77, 'x');
  // Entries 0 to 4 and 10 can be rewritten, with 9 growing to 10 and 12 shrinking to 1. Entries 5
  // to 9 are refused: data that would get too long, a blank before the leading number, the
  // parameter values 1234 and 300, and a blank behind "/M=".
  const MenuRecord records[] = {
      Command(23, "9 /T"), Command(24, "12 /T"),    Command(1, "MAIN /M=12 /X"),
      Command(7, "/m=9"),  Command(23, "9 " + x77), Command(23, "9 x" + x77),
      Command(25, " 5 x"), Command(5, "/M=1234"),   Command(5, "/M=300"),
      Command(5, "/M= 5"), Command(27, "11"),
  };
  WriteFile(inst.Menu("MSG.MNU"), MenuBytes({std::begin(records), std::end(records)}));
  // The export comes first because it writes the MSGCFG.IDX that the test reorders and /I then
  // reads.
  ASSERT_EQ(inst.Run({"/O"}).exit_code, 0);
  std::vector<std::string> list = DosLines(ReadFile(inst.Work("MSGCFG.IDX")));
  // Brings the last line to the front and moves the others down by one place, so the list begins
  // with area 12, followed by areas 1 to 11 in their old order.
  std::rotate(list.begin(), list.end() - 1, list.end());
  WriteFile(inst.Work("MSGCFG.IDX"), DosText(list));

  const RunResult run = inst.Run({"/I"});

  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(ReadFile(inst.Menu("MSG.MNU")),
            MenuBytes({WithData(records[0], "10 /T"), WithData(records[1], "1 /T"),
                       WithData(records[2], "MAIN /M=1 /X"), WithData(records[3], "/m=10"),
                       WithData(records[4], "10 " + x77), records[5], records[6], records[7],
                       records[8], records[9], WithData(records[10], "12")}));
  // One error notice for each refused record, five in all; a refused record does not stop the
  // import or the renumbering of the records behind it.
  EXPECT_EQ(MenuLines(run.out),
            (std::vector<std::string>{kStepLine, kErrorNotice, kErrorNotice, kErrorNotice,
                                      kErrorNotice, kErrorNotice}));
  const std::vector<std::string> report = DosLines(ReadFile(inst.Work("MENU.ERR")));
  // Entry numbers in the report count from 0, so "#5" is the sixth record of the file.
  for (const char* entry : {"#5", "#6", "#7", "#8", "#9"}) {
    EXPECT_NE(std::find(report.begin(), report.end(), std::string("Error On Menu Entry ") + entry),
              report.end())
        << entry;
  }
  // No area is dropped by a mere change of order, so there is nothing obsolete to report.
  EXPECT_FALSE(Exists(inst.Work("BADMENU.TXT")));
}

// ---------------------------------------------------------------------------------------------
// Reports

const std::vector<std::string> kObsoleteHeader = {
    "The following menu entries are now obsolete and should be",
    "removed from your Menu Files. These Message entries most",
    "likley reference a Deleted OR Empty Message Area",
    "",
    "These may still be operative but will reference a new",
    "message area and not the one listed on the menu",
    "Current use of these Menu Commands will have undesirable results",
    "",
    "",
};

// Joins the header and the blocks of a report in the order given, so that each expected block can
// stand on its own in the test.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Areas 2, 5 and 9 are gone after /C, so the records that name them are obsolete; "ABC", "/M= 3"
// and the empty data give no number and are errors. The two kinds are mixed within and across the
// files to show that each goes to its own report with its own file name and entry number.
TEST(Menus, ReportsDroppedAreasAndUnreadableNumbersAcrossFiles) {
  MenuInstallation inst(kGappedNames);
  MenuRecord empty = Command(24, "");
  empty.Bytes[85] = 'x';  // read by the leading-number test even when the data is empty
  const MenuRecord a[] = {Command(23, "2 /T"), Command(23, "ABC"), Command(1, "GO /M=5 /X"),
                          Command(5, "/M= 3")};
  const MenuRecord b[] = {empty, Command(27, "3 /T"), Command(25, "9")};
  WriteFile(inst.Menu("A.MNU"), MenuBytes({std::begin(a), std::end(a)}));
  WriteFile(inst.Menu("b.mnu"), MenuBytes({std::begin(b), std::end(b)}));
  // An earlier report is replaced by the first block of the run.
  WriteFile(inst.Work("BADMENU.TXT"), std::string(2000, '#'));
  WriteFile(inst.Work("MENU.ERR"), std::string(2000, '#'));

  const RunResult run =
      inst.Run({"/C"}, {{"BRDSHUFL_SUPPORT_CONTACT", "Sysop of Example BBS, 1:234/5"}});

  ASSERT_EQ(run.exit_code, 0) << run.out;
  // Three records are obsolete but their notice appears once in the run, with the first of them,
  // whereas the error notice is repeated for each of the three errors.
  EXPECT_EQ(MenuLines(run.out), (std::vector<std::string>{kStepLine, kObsoleteNotice, kErrorNotice,
                                                          kErrorNotice, kErrorNotice}));
  EXPECT_EQ(ReadFile(inst.Work("BADMENU.TXT")),
            DosText(Concat({kObsoleteHeader,
                            {"Menu File Name: A.MNU", "Obsolete Menu Record #: 0", "Menu Type: 23",
                             "Current Data :2 /T", "", ""},
                            {"Menu File Name: A.MNU", "Obsolete Menu Record #: 2", "Menu Type: 1",
                             "Current Data :GO /M=5 /X", "", ""},
                            {"Menu File Name: b.mnu", "Obsolete Menu Record #: 2", "Menu Type: 25",
                             "Current Data :9", "", ""}})));
  // The contact set in the environment takes the place of the default one in the header. Each
  // block ends its data with one added blank, so the record with empty data leaves just that blank
  // behind the colon.
  EXPECT_EQ(ReadFile(inst.Work("MENU.ERR")),
            DosText({"",
                     "The Following Menu Records Could Not Be Processed.",
                     "Please Attempt To Correct These Errors And Rerun The Program",
                     "",
                     "If Errors Persist Please Send Offending Menu To: ",
                     "Sysop of Example BBS, 1:234/5",
                     " ",
                     "Error On Menu:A.MNU",
                     "Error On Menu Entry #1",
                     "Error On Type:23",
                     "Current Data :ABC ",
                     " ",
                     " ",
                     "Error On Menu:A.MNU",
                     "Error On Menu Entry #3",
                     "Error On Type:5",
                     "Current Data :/M= 3 ",
                     " ",
                     " ",
                     "Error On Menu:b.mnu",
                     "Error On Menu Entry #0",
                     "Error On Type:24",
                     "Current Data : ",
                     " "}));
  // Reported records stay as they were; the others are renumbered.
  EXPECT_EQ(ReadFile(inst.Menu("A.MNU")), MenuBytes({std::begin(a), std::end(a)}));
  // Area 3 in the middle record of b.mnu becomes 2 although the records on both sides of it are
  // reported.
  EXPECT_EQ(ReadFile(inst.Menu("b.mnu")), MenuBytes({b[0], WithData(b[1], "2 /T"), b[2]}));
}

// When the first unreadable number of the run comes from the "/M=" parameter, the header has no
// empty line before the support contact, whatever the later records are.
TEST(Menus, ErrorReportHeaderStartedByTheParameterRuleHasNoEmptyFourthLine) {
  MenuInstallation inst(kGappedNames);
  // The first record fails on its parameter and so decides the form of the header; the second
  // fails on its leading number and does not bring the empty line back. The third fills the data
  // to 80 characters, 76 dashes and "/M=5", and its block is expected to show blanks in place of
  // the data.
  const MenuRecord p[] = {Command(5, "/M=1234"), Command(23, "ABC"),
                          Command(5, std::string(76, '-') + "/M=5")};
  WriteFile(inst.Menu("P.MNU"), MenuBytes({std::begin(p), std::end(p)}));

  const RunResult run = inst.Run({"/C"});

  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(ReadFile(inst.Work("MENU.ERR")),
            DosText({"",
                     "The Following Menu Records Could Not Be Processed.",
                     "Please Attempt To Correct These Errors And Rerun The Program",
                     "If Errors Persist Please Send Offending Menu To: ",
                     std::string(kDefaultSupportContact),
                     " ",
                     "Error On Menu:P.MNU",
                     "Error On Menu Entry #0",
                     "Error On Type:5",
                     "Current Data :/M=1234 ",
                     " ",
                     " ",
                     "Error On Menu:P.MNU",
                     "Error On Menu Entry #1",
                     "Error On Type:23",
                     "Current Data :ABC ",
                     " ",
                     " ",
                     "Error On Menu:P.MNU",
                     "Error On Menu Entry #2",
                     "Error On Type:5",
                     "Current Data :  ",
                     " "}));
  EXPECT_EQ(ReadFile(inst.Menu("P.MNU")), MenuBytes({std::begin(p), std::end(p)}));
  // Area 5 is dropped by /C, yet the third record counts as unreadable and not as obsolete, so
  // there is no BADMENU.TXT.
  EXPECT_FALSE(Exists(inst.Work("BADMENU.TXT")));
}

// ---------------------------------------------------------------------------------------------
// The menu directory

struct DirectoryCase {
  // Used by CaseLabel for the name of the test, and googletest accepts only letters, digits and
  // underscores there.
  std::string label;
  std::string menu_path;  // $DIR: the temporary directory, which is also drive C:
  std::string menus;      // where the menus are, below the temporary directory
  std::vector<std::pair<std::string, std::string>> env;
  // Each decoy is a place that a wrong reading of the path could lead to, such as the work
  // directory. It gets the same menu as the real place, so a change there shows that the wrong
  // directory was used.
  std::vector<std::string> decoys;  // directories whose menu must stay as it is

  // Googletest finds this function by the type of the argument and prints the label for a failed
  // case; without it the message would show the raw bytes of the struct.
  friend void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.label; }
};

// The case without a trailing separator has the decoy QBBS/MENU because that is what remains of
// QBBS/MENUS if its last character is cut off blindly. The drive root case maps D: straight to the
// menu directory, so nothing of the path is left but the root.
std::vector<DirectoryCase> DirectoryCases() {
  return {
      {"DriveLetterAndBackslashes", "C:\\QBBS\\MENUS\\", "QBBS/MENUS", {}, {"WORK"}},
      {"LetterCaseDiffers", "c:\\qbbs\\menus\\", "QBBS/Menus", {}, {"WORK"}},
      {"ForwardSlashes", "C:/QBBS/MENUS/", "QBBS/MENUS", {}, {"WORK"}},
      // Only a separator is ever removed from the end, never the path's last character.
      {"NoTrailingSeparator", "C:\\QBBS\\MENUS", "QBBS/MENUS", {}, {"WORK", "QBBS/MENU"}},
      {"EmptyMeansTheQuickDirectory", "", "QBBS", {}, {"WORK", "QBBS/MENUS"}},
      {"RelativeToTheStartDirectory", "..\\QBBS\\MENUS\\", "QBBS/MENUS", {}, {"WORK"}},
      {"HostPath", "$DIR/QBBS/MENUS/", "QBBS/MENUS", {}, {"WORK"}},
      {"RootOfADrive", "D:\\", "QBBS/MENUS", {{"DOSDRIVE_D", "$DIR/QBBS/MENUS"}}, {"WORK"}},
  };
}

class MenuDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(MenuDirectoryTest, FindsTheMenusThereAndNowhereElse) {
  const DirectoryCase& c = GetParam();
  MenuInstallation inst({"One", "", "Three"}, c.menu_path);
  const MenuRecord menu = Command(23, "3 /T");
  // The fixture has created this directory, and it is still empty, as fs::remove() requires. Left
  // in place, it would stand beside QBBS/Menus in the letter case test and match the configured
  // path as well. Cases that want it create it again below.
  fs::remove(inst.Path("QBBS/MENUS"));  // only the directories of the case
  for (const std::string& where : c.decoys) {
    fs::create_directories(inst.Path(where));
    WriteFile(inst.Path(where + "/MAIN.MNU"), MenuBytes({menu}));
  }
  fs::create_directories(inst.Path(c.menus));
  WriteFile(inst.Path(c.menus + "/MAIN.MNU"), MenuBytes({menu}));
  // The temporary directory is known only once the installation exists, so $DIR is filled in here
  // and not in the table of cases.
  std::vector<std::pair<std::string, std::string>> env;
  for (const auto& [name, value] : c.env)
    env.emplace_back(name, Replace(value, "$DIR", inst.dir.path()));

  const RunResult run = inst.Run({"/C"}, env);

  ASSERT_EQ(run.exit_code, 0) << run.out;
  // Area 2 has no name and is dropped, so Three moves from 3 to 2 and the menu must follow.
  EXPECT_EQ(ReadFile(inst.Path(c.menus + "/MAIN.MNU")), MenuBytes({WithData(menu, "2 /T")}));
  for (const std::string& where : c.decoys) {
    EXPECT_EQ(ReadFile(inst.Path(where + "/MAIN.MNU")), MenuBytes({menu})) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuDirectoryTest, ::testing::ValuesIn(DirectoryCases()),
                         CaseLabel<DirectoryCase>);

// ---------------------------------------------------------------------------------------------
// The preflight: each stop comes before anything is changed.

struct StopCase {
  std::string label;
  std::string menu_path;
  std::function<void(const MenuInstallation&)> prepare;
  std::vector<std::pair<std::string, std::string>> env;  // $DIR as above
  // A menu directory that cannot be entered ends the run with 0 and a "Bad Dir" message; a file
  // that cannot be opened ends it with runtime error 5.
  int exit_code;
  std::vector<std::string> lines;  // consecutive screen lines; $DIR as above

  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }
};

void Nothing(const MenuInstallation&) {}

// A fault is written as number, errno name and filter: "1:EACCES:open <path>" makes the first
// operation that matches the filter fail with EACCES. EROFS ends in the same error 5 as EACCES.
// The faulted operation on MENU.ERR is an "open" although the message calls it "create".
std::vector<StopCase> StopCases() {
  const std::string fault = "BRDSHUFL_FAULT";
  return {
      {"MissingDirectory",
       "C:\\QBBS\\nosuch\\",
       Nothing,
       {},
       0,
       {"Bad Dir",
        "The Menu Directory $DIR/QBBS/NOSUCH Cannot Be Entered: It Is MenuPath Of "
        "QUICKCFG.DAT (C:\\QBBS\\nosuch\\): path not found"}},
      {"UnmappedDrive",
       "M:\\MENUS\\",
       Nothing,
       {},
       0,
       {"Drive M: is not mapped: set DOSDRIVE_M to its host directory", "Bad Dir",
        "The Menu Directory M:\\MENUS Cannot Be Entered: It Is MenuPath Of QUICKCFG.DAT "
        "(M:\\MENUS\\): path not found"}},
      {"PathNamesAFile",
       "C:\\QBBS\\msgcfg.dat\\",
       Nothing,
       {},
       0,
       {"Bad Dir",
        "The Menu Directory $DIR/QBBS/MSGCFG.DAT Cannot Be Entered: It Is MenuPath Of "
        "QUICKCFG.DAT (C:\\QBBS\\msgcfg.dat\\): path not found"}},
      {"DirectoryNamedLikeAMenu",
       "C:\\QBBS\\MENUS\\",
       [](const MenuInstallation& inst) { fs::create_directory(inst.Menu("SUB.MNU")); },
       {},
       5,
       {"Runtime error 005 at open $DIR/QBBS/MENUS/SUB.MNU: permission denied."}},
      {"MenuFileDoesNotOpen",
       "C:\\QBBS\\MENUS\\",
       Nothing,
       {{fault, "1:EACCES:open $DIR/QBBS/MENUS/B.MNU"}},
       5,
       {"Runtime error 005 at open $DIR/QBBS/MENUS/B.MNU: permission denied."}},
      {"EarlierReportDoesNotOpen",
       "C:\\QBBS\\MENUS\\",
       [](const MenuInstallation& inst) { WriteFile(inst.Work("MENU.ERR"), "old\r\n"); },
       {{fault, "1:EROFS:open $DIR/WORK/MENU.ERR"}},
       5,
       {"Runtime error 005 at create $DIR/WORK/MENU.ERR: permission denied."}},
  };
}

class MenuPreflightTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(MenuPreflightTest, StopsTheImportBeforeAnythingChanges) {
  const StopCase& c = GetParam();
  if (std::string(c.label) == "UnmappedDrive") {
    BRDSHUFL_SKIP_FOR_WINDOWS("on Windows a drive letter without DOSDRIVE_X names that drive");
  }
  MenuInstallation inst(kGappedNames, c.menu_path);
  WriteFile(inst.Menu("A.MNU"), MenuBytes({Command(23, "3 /T")}));
  // B.MNU comes after A.MNU, so in the case where B.MNU does not open, an import that rewrote each
  // menu as it went would already have changed A.MNU.
  WriteFile(inst.Menu("B.MNU"), MenuBytes({Command(23, "2 /T")}));
  c.prepare(inst);
  ASSERT_EQ(inst.Run({"/O"}).exit_code, 0);
  // Taken after the preparation and the export, which both change the tree, so that a difference
  // can come only from the import.
  const auto before = SnapshotTree(inst.dir.path());
  std::vector<std::pair<std::string, std::string>> env;
  for (const auto& [name, value] : c.env)
    env.emplace_back(name, Replace(value, "$DIR", inst.dir.path()));

  const RunResult run = inst.Run({"/I"}, env);

  EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
  std::vector<std::string> lines;
  for (const std::string& line : c.lines) lines.push_back(Replace(line, "$DIR", inst.dir.path()));
  const std::vector<std::string> screen = Lines(run.out);
  // std::search() wants the lines next to each other and in order, but anywhere on the screen, so
  // other output before and after them does not matter.
  EXPECT_NE(std::search(screen.begin(), screen.end(), lines.begin(), lines.end()), screen.end())
      << run.out;
  // Without the step line the stop came from the checks and not from the menu step itself.
  EXPECT_FALSE(ScreenHasLine(run.out, kStepLine));
  EXPECT_FALSE(ScreenHasLine(run.out, kReady));
  EXPECT_EQ(SnapshotTree(inst.dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuPreflightTest, ::testing::ValuesIn(StopCases()),
                         CaseLabel<StopCase>);

// With MenuPath empty the menus are in the QuickBBS directory; "Bad Dir" says so. The check that
// the directory can be entered is made to fail: it is the one "probe" of the QuickBBS directory
// itself among the probes of its files, found by its number in a trace.
TEST(Menus, BadDirNamesTheQuickBbsDirectoryWhenMenuPathIsEmpty) {
  // This installation serves only to find the number of the probe. Its import runs to the end and
  // may change files, so the fault is tried on a fresh one.
  MenuInstallation traced(kGappedNames, "");
  ASSERT_EQ(traced.Run({"/O"}).exit_code, 0);
  const RunResult trace = traced.Run({"/I"}, {{"BRDSHUFL_TRACE", "1"}});
  ASSERT_EQ(trace.exit_code, 0) << trace.out;
  // The text with the slash at the end is the probe of the directory itself, and it is also the
  // beginning of the probes of files below it. A fault filter matches all of them, so the loop
  // counts each match and stops at the one that is equal: if two file probes come before it, the
  // number is 3.
  const std::string probe = "probe " + traced.f.quick() + "/";
  int ordinal = 0;
  for (const std::string& line : Lines(trace.err)) {
    const size_t op = line.find(": ", std::string("brdshufl: op ").size());
    if (!line.starts_with("brdshufl: op ") || op == std::string::npos) continue;
    const std::string operation = line.substr(op + 2);
    if (operation.find(probe) == std::string::npos) continue;
    ++ordinal;
    if (operation == probe) break;
  }
  ASSERT_GT(ordinal, 0) << trace.err;

  MenuInstallation inst(kGappedNames, "");
  ASSERT_EQ(inst.Run({"/O"}).exit_code, 0);
  const auto before = SnapshotTree(inst.dir.path());
  // Built anew, because the second installation has a temporary directory of its own; the number
  // carries over because both are set up and run the same way.
  const std::string filter = "probe " + inst.f.quick() + "/";
  const RunResult run =
      inst.Run({"/I"}, {{"BRDSHUFL_FAULT", std::to_string(ordinal) + ":EACCES:" + filter}});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(ScreenHasLines(
      run.out, {"Bad Dir", "The Menu Directory " + inst.f.quick() +
                               " Cannot Be Entered: It Is The QuickBBS Directory, As MenuPath Of "
                               "QUICKCFG.DAT Is Empty: permission denied"}));
  EXPECT_EQ(SnapshotTree(inst.dir.path()), before);
}

TEST(Menus, ReadOnlyMenuFileStopsTheImportBeforeAnythingChanges) {
  BRDSHUFL_SKIP_FOR_WINDOWS("an unprivileged Linux user (setpriv)");
  // Root may write to a file whatever its mode says, so as root the program has to be started
  // under another user through setpriv; an ordinary user can run it directly.
  if (::geteuid() == 0 && !Exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv as root";
  MenuInstallation inst(kGappedNames);
  WriteFile(inst.Menu("A.MNU"), MenuBytes({Command(23, "3 /T")}));
  WriteFile(inst.Menu("B.MNU"), MenuBytes({Command(23, "3 /T")}));
  ASSERT_EQ(inst.Run({"/O"}).exit_code, 0);
  // The files belong to the user who runs the test, and the program may run as another one.
  // Opening up everything first leaves the mode of B.MNU as the obstacle under test.
  for (const auto& entry : fs::recursive_directory_iterator(inst.dir.path())) {
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  }
  ::chmod(inst.Menu("B.MNU").c_str(), 0444);
  const auto before = SnapshotTree(inst.dir.path());

  // The start directory and the variables are set by hand, since the run may go through setpriv
  // and not through the fixture.
  RunOptions options;
  options.cwd = inst.f.work();
  options.env = {{"QUICK", inst.f.quick()}, {"DOSDRIVE_C", inst.dir.path()}};
  std::vector<std::string> args = {BinaryPath(), "/I"};
  if (::geteuid() == 0) {
    // The options of setpriv have to stand before the program and its arguments. Clearing the
    // supplementary groups matters as well, since a group kept from root could still grant access.
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  const RunResult run = ::geteuid() == 0 ? RunProgram("/usr/bin/setpriv", args, options)
                                         : RunBrdshufl({"/I"}, options);

  EXPECT_EQ(run.exit_code, 5) << run.out << run.err;
  EXPECT_TRUE(ScreenHasLine(
      run.out, "Runtime error 005 at open " + inst.Menu("B.MNU") + ": permission denied."));
  EXPECT_EQ(SnapshotTree(inst.dir.path()), before);
}

// The step ends by going back to the start directory; should that fail, the run ends there, and
// the menu file is put back with the rest.
TEST(Menus, FailureToReturnToTheStartDirectoryEndsTheRun) {
  MenuInstallation inst(kGappedNames);
  WriteFile(inst.Menu("A.MNU"), MenuBytes({Command(23, "3 /T")}));

  // The fault hits the first chdir to the work directory, which is the return at the end of the
  // step; A.MNU has its new number by then, so the last check below shows that it was put back.
  const RunResult run = inst.Run({"/C"}, {{"BRDSHUFL_FAULT", "1:EIO:chdir " + inst.f.work()}});

  // EIO is reported as runtime error 162, unlike the access errors above, which give 5.
  EXPECT_EQ(run.exit_code, 162) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, RuntimeErrorText(162, "chdir " + inst.f.work())));
  EXPECT_FALSE(ScreenHasLine(run.out, kReady));
  EXPECT_TRUE(ScreenHasLine(run.out, "The Installation Is As It Was Before The Import"));
  EXPECT_EQ(ReadFile(inst.Menu("A.MNU")), MenuBytes({Command(23, "3 /T")}));
}

}  // namespace
}  // namespace brdshufl::e2e
