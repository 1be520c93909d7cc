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
  journal.Temps = {"/home/sysop/work/COMBINED.TMP"};
  return journal;
}

void ExpectSameFiles(const Journal& read, const Journal& written) {
  ASSERT_EQ(read.Files.size(), written.Files.size());
  for (size_t i = 0; i < read.Files.size(); ++i) {
    const JournalFile& a = read.Files[i];
    const JournalFile& b = written.Files[i];
    EXPECT_EQ(a.Path, b.Path);
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Original, b.Original);
    EXPECT_EQ(a.Temp, b.Temp);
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
  std::string text = EncodeArmedJournal(journal);
  JournalReading reading = DecodeJournal(text);
  ASSERT_TRUE(reading.ok) << reading.problem;
  ExpectSameFiles(reading.journal, journal);
  EXPECT_FALSE(reading.journal.Files[0].Replaced);
  EXPECT_FALSE(reading.journal.Complete);

  text += EncodeReplacedLine(0, 29600, 0xfeedull) + EncodeReplacedLine(2, 406, 7);
  text += EncodeUnchangedLine(1);
  text += EncodeCompleteLine();
  reading = DecodeJournal(text);
  ASSERT_TRUE(reading.ok) << reading.problem;
  EXPECT_TRUE(reading.journal.Files[0].Replaced);
  EXPECT_EQ(reading.journal.Files[0].NewChecksum, 0xfeedull);
  EXPECT_FALSE(reading.journal.Files[1].Replaced);
  EXPECT_TRUE(reading.journal.Files[1].Unchanged);
  EXPECT_FALSE(reading.journal.Files[0].Unchanged);
  EXPECT_EQ(reading.journal.Files[2].NewSize, 406u);
  EXPECT_TRUE(reading.journal.Complete);
  EXPECT_FALSE(reading.journal.UndoStarted);
  reading = DecodeJournal(text + EncodeUndoLine());
  EXPECT_TRUE(reading.journal.UndoStarted);
}

// A last line cut short by a crash never took effect; any other damage fails the check.
TEST(UndoJournalTest, TornLastLineIsPassedOverAndDamageIsReported) {
  const std::string armed = EncodeArmedJournal(SampleJournal());
  const std::string complete = EncodeCompleteLine();
  for (const size_t cut : {size_t{1}, complete.size() / 2, complete.size() - 1}) {
    const JournalReading reading = DecodeJournal(armed + complete.substr(0, cut));
    EXPECT_TRUE(reading.ok) << cut;
    EXPECT_FALSE(reading.journal.Complete) << cut;
  }
  struct Case {
    std::string text;
    std::string problem;
  };
  std::string flipped = armed;
  flipped[armed.find("MSGHDR")] = 'm';
  for (const Case& c : {
           Case{armed.substr(0, armed.size() / 2), "It Ends Before The Files It Lists Are Counted"},
           Case{flipped, "Line 3 Does Not Read Back As Written"},
           Case{"BRDSHUFL-UNDO 9 #0000000000000000\n", "Line 1 Does Not Read Back As Written"},
           Case{armed + EncodeReplacedLine(3, 1, 1), "Line 7 Names No File Of The Journal"},
           Case{armed + EncodeUnchangedLine(3), "Line 7 Names No File Of The Journal"},
           Case{"", "It Ends Before The Files It Lists Are Counted"},
       }) {
    const JournalReading reading = DecodeJournal(c.text);
    EXPECT_FALSE(reading.ok) << c.problem;
    EXPECT_EQ(reading.problem, c.problem);
  }
}

}  // namespace
}  // namespace brdshufl
