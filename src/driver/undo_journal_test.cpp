#include "driver/undo_journal.h"

#include <gtest/gtest.h>

#include <string>

namespace brdshufl {
namespace {

Journal SampleJournal() {
  Journal journal;
  JournalFile linked;
  linked.Path = "/srv/bbs/QBBS/MSGCFG.DAT";
  linked.Kind = OriginalKind::kLink;
  linked.Original = "001-MSGCFG.DAT";
  linked.Size = 29600;
  linked.Mode = 0644;
  linked.Uid = 1000;
  linked.Gid = 100;
  linked.MtimeSeconds = 1798174237;
  linked.MtimeNanoseconds = 63491564;
  linked.Device = 65024;
  linked.Inode = 10961491;
  linked.Temp = "/srv/bbs/QBBS/.MSGCFG.DAT.brdshufl-new";
  JournalFile copied = linked;
  copied.Path = "/mnt/msg base/MSGHDR.BBS";  // a blank in the path
  copied.Kind = OriginalKind::kCopy;
  copied.Original = "002-MSGHDR.BBS";
  copied.Checksum = 0x0123456789abcdefull;
  copied.Temp = "/mnt/msg base/.MSGHDR.BBS.brdshufl-new";
  JournalFile created;
  created.Path = "/srv/bbs/QBBS/MSG/MSGINFO.BBS";
  created.Temp = "/srv/bbs/QBBS/MSG/.MSGINFO.BBS.brdshufl-new";
  journal.Files = {linked, copied, created};
  journal.Temps = {"/home/sysop/msg/LASTREAD.TMP"};
  journal.RunId = 0x5eed5eed12345678ull;
  journal.Lines = 6;  // the heading, three files, a work file and the count
  return journal;
}

// `journal` as written, with each of `appends` (the bodies of one append) after its armed part.
std::string Written(Journal journal, const std::vector<std::vector<std::string>>& appends) {
  std::string text = EncodeArmedJournal(journal);
  for (const std::vector<std::string>& bodies : appends) {
    const JournalAppend append = EncodeAppend(journal, bodies);
    text += append.Text;
    journal.Lines += append.Lines;
  }
  return text;
}

const std::vector<std::string> kReplacements = {
    ReplacedBody(0, 29600, 0xfeedull, 29600, 0xbeefull),
    ReplacedBody(1, 812, 0x1234ull, 700, 0x0123456789abcdefull), ReplacedBody(2, 406, 7, {}, {})};
const std::vector<std::string> kComplete = {std::string(kCompleteBody)};
const std::vector<std::string> kUndo = {std::string(kUndoBody)};

// The ASSERT on the sizes comes first because the loop indexes both lists by the length of one.
// Marks such as Replaced and Complete are not compared here; the tests look at them themselves.
void ExpectSameFiles(const Journal& read, const Journal& written) {
  ASSERT_EQ(read.Files.size(), written.Files.size());
  for (size_t i = 0; i < read.Files.size(); ++i) {
    const JournalFile& a = read.Files[i];
    const JournalFile& b = written.Files[i];
    EXPECT_EQ(a.Path, b.Path);
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Original, b.Original);
    EXPECT_EQ(a.Temp, b.Temp);
    // A file that did not exist has no old size, owner or times to compare.
    if (b.Kind == OriginalKind::kNone) continue;
    EXPECT_EQ(a.Size, b.Size);
    EXPECT_EQ(a.Mode, b.Mode);
    EXPECT_EQ(a.Uid, b.Uid);
    EXPECT_EQ(a.Gid, b.Gid);
    EXPECT_EQ(a.MtimeSeconds, b.MtimeSeconds);
    EXPECT_EQ(a.MtimeNanoseconds, b.MtimeNanoseconds);
    EXPECT_EQ(a.Device, b.Device);
    EXPECT_EQ(a.Inode, b.Inode);
    EXPECT_EQ(a.Checksum, b.Checksum);
  }
  EXPECT_EQ(read.Temps, written.Temps);
}

TEST(UndoJournalTest, ReadsBackWhatWasWrittenLineByLine) {
  const Journal journal = SampleJournal();
  JournalReading reading = DecodeJournal(Written(journal, {}));
  ASSERT_TRUE(reading.Ok) << reading.Problem;
  ExpectSameFiles(reading.Journal, journal);
  EXPECT_EQ(reading.Journal.Format, 2);
  EXPECT_EQ(reading.Journal.RunId, journal.RunId);
  EXPECT_EQ(reading.Journal.Lines, 6u);
  EXPECT_FALSE(reading.Journal.Files[0].Replaced);
  EXPECT_FALSE(reading.Journal.Files[0].Checksum);
  EXPECT_FALSE(reading.Journal.Complete);

  reading = DecodeJournal(Written(journal, {kReplacements, kComplete}));
  ASSERT_TRUE(reading.Ok) << reading.Problem;
  EXPECT_EQ(reading.Journal.Lines, 10u);
  const std::vector<JournalFile>& files = reading.Journal.Files;
  EXPECT_TRUE(files[0].Replaced);
  EXPECT_EQ(files[0].NewChecksum, 0xfeedull);
  EXPECT_EQ(files[0].Checksum, 0xbeefull);  // a linked original's bytes, as the import read them
  EXPECT_EQ(files[1].Size, 700u);
  EXPECT_EQ(files[2].NewSize, 406u);
  EXPECT_FALSE(files[2].Checksum);
  EXPECT_TRUE(reading.Journal.Complete);
  EXPECT_FALSE(reading.Journal.UndoStarted);
  // A file replaced a second time keeps the bytes it had before the first.
  reading = DecodeJournal(
      Written(journal, {kReplacements, {ReplacedBody(0, 1, 2, 29601, 3)}, kComplete, kUndo}));
  ASSERT_TRUE(reading.Ok) << reading.Problem;
  EXPECT_EQ(reading.Journal.Files[0].Checksum, 0xbeefull);
  EXPECT_EQ(reading.Journal.Files[0].NewSize, 1u);
  EXPECT_TRUE(reading.Journal.UndoStarted);
}

// The journal of an earlier version (format 1, each line sealed with its checksum only, no
// bytes before in its replaced lines) reads as it did, and what is added to it is of its format.
TEST(UndoJournalTest, FormatOneReadsAndGrowsInItsOwnFormat) {
  Journal journal = SampleJournal();
  journal.Format = 1;
  const std::string text = Written(journal, {kReplacements, kComplete});
  EXPECT_TRUE(text.starts_with("BRDSHUFL-UNDO 1 #"));
  EXPECT_EQ(text.find(" @"), std::string::npos);
  EXPECT_EQ(text.find("oldsum"), std::string::npos);
  EXPECT_NE(text.find("\nreplaced 0 size=29600 sum=000000000000feed #"), std::string::npos);
  JournalReading reading = DecodeJournal(text + EncodeAppend(journal, kUndo).Text);
  ASSERT_TRUE(reading.Ok) << reading.Problem;
  EXPECT_EQ(reading.Journal.Format, 1);
  ExpectSameFiles(reading.Journal, journal);
  EXPECT_TRUE(reading.Journal.Files[1].Replaced);
  EXPECT_FALSE(reading.Journal.Files[0].Checksum);
  EXPECT_TRUE(reading.Journal.Complete);
  EXPECT_TRUE(reading.Journal.UndoStarted);
  // Its last line torn is passed over, as before.
  reading = DecodeJournal(text.substr(0, text.size() - 5));
  ASSERT_TRUE(reading.Ok) << reading.Problem;
  EXPECT_FALSE(reading.Journal.Complete);
}

// The last append torn by a crash reads as if it had not happened: cut anywhere, a block of it
// lost to a hole, or followed by what a reused block holds of an earlier journal; the appends
// before it stay.
TEST(UndoJournalTest, TornLastAppendIsPassedOverWhole) {
  const Journal journal = SampleJournal();
  const std::string before = Written(journal, {kReplacements});
  const std::string last = Written(journal, {kReplacements, kReplacements}).substr(before.size());
  Journal earlier = journal;
  earlier.RunId = 77;
  const std::string stale = Written(earlier, {kReplacements, kComplete});

  std::vector<std::string> torn;
  for (size_t cut = 0; cut < last.size(); cut += 7) torn.push_back(before + last.substr(0, cut));
  std::string holed = before + last;
  std::fill(holed.begin() + static_cast<long>(before.size()) + 3,
            holed.begin() + static_cast<long>(before.size()) + 90, '\0');
  torn.push_back(holed);
  torn.push_back(before + stale.substr(stale.size() / 3));
  torn.push_back(before + std::string(4096, '\0'));
  for (const std::string& text : torn) {
    const JournalReading reading = DecodeJournal(text);
    ASSERT_TRUE(reading.Ok) << reading.Problem << " at " << text.size();
    EXPECT_EQ(reading.Journal.Lines, 9u) << text.size();
    EXPECT_TRUE(reading.Journal.Files[1].Replaced) << text.size();
    EXPECT_FALSE(reading.Journal.Complete) << text.size();
  }
}

// Damage with a whole line of a later append after it is not a crash: the journal fails its
// own check, as do a journal cut inside its armed part, a line of another journal among its
// own, and a line that names no file.
TEST(UndoJournalTest, DamageBeforeALaterAppendFailsTheCheck) {
  const Journal journal = SampleJournal();
  const std::string armed = Written(journal, {});
  const std::string whole = Written(journal, {kReplacements, kComplete});
  std::string flipped = whole;
  flipped[whole.find("replaced 1")] = 'R';
  std::string flipped_armed = whole;
  flipped_armed[whole.find("MSGHDR")] = 'm';
  Journal earlier = journal;
  earlier.RunId = 77;
  const std::string foreign = Written(earlier, {kReplacements});
  std::string mixed = whole;
  const size_t line8 = whole.find("replaced 1");
  const size_t foreign8 = foreign.find("replaced 1");
  mixed.replace(line8, whole.find('\n', line8) - line8,
                foreign.substr(foreign8, foreign.find('\n', foreign8) - foreign8));
  struct Case {
    std::string text;
    std::string problem;
  };
  for (const Case& c : {
           Case{flipped, "Line 8 Does Not Read Back As Written"},
           Case{flipped_armed, "Line 3 Does Not Read Back As Written"},
           Case{mixed, "Line 8 Does Not Read Back As Written"},
           Case{armed.substr(0, armed.size() / 2), "It Ends Before The Files It Lists Are Counted"},
           Case{"BRDSHUFL-UNDO 9 #0000000000000000\n", "Line 1 Does Not Read Back As Written"},
           Case{Written(journal, {{ReplacedBody(3, 1, 1, {}, {})}}),
                "Line 7 Names No File Of The Journal"},
           Case{Written(journal, {{UnchangedBody(3, 1, 1)}}),
                "Line 7 Names No File Of The Journal"},
           Case{Written(journal, {{"unchanged 0 size=1"}}), "Line 7 Is Not Understood"},
           Case{"", "It Ends Before The Files It Lists Are Counted"},
       }) {
    const JournalReading reading = DecodeJournal(c.text);
    EXPECT_FALSE(reading.Ok) << c.problem;
    EXPECT_EQ(reading.Problem, c.problem);
  }
}

// A file the import left as it was, as its new bytes equal its old: the journal knows its bytes
// before from that line, and it counts as not replaced.
TEST(UndoJournalTest, ReadsBackAFileLeftAsItWas) {
  const Journal journal = SampleJournal();
  const JournalReading reading =
      DecodeJournal(Written(journal, {{UnchangedBody(0, 29600, 0xbeefull)}, kComplete}));
  ASSERT_TRUE(reading.Ok) << reading.Problem;
  const JournalFile& file = reading.Journal.Files[0];
  EXPECT_TRUE(file.Unchanged);
  EXPECT_FALSE(file.Replaced);
  EXPECT_EQ(file.Checksum, 0xbeefull);
  EXPECT_FALSE(reading.Journal.Files[1].Unchanged);
  EXPECT_TRUE(reading.Journal.Complete);
}
}  // namespace
}  // namespace brdshufl
