// What an import tells the sysop at its end, and its preview before it: the messages it marks
// deleted on boards that hold no area, a message base or menus outside the QuickBBS directory,
// BRDSHUFL.MAP for the BBS's other programs, and BRDSHUFL /U to take the import back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/area_config.h"
#include "msgbase/msg_header.h"
#include "support/area_order.h"
#include "support/undo_state.h"

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kReady = "QuickBBS Message Base Is Ready For Use!";
const std::string kMapLine =
    "BRDSHUFL.MAP Gives The New Number Of Every Board, For The BBS's Other Programs";
const std::string kTakeBackLine = "Run BRDSHUFL /U To Take This Import Back";

// The lines of the screen `out` after the import's closing message; nullopt when it has none.
std::optional<std::vector<std::string>> ClosingLines(const std::string& out) {
  std::vector<std::string> lines = Lines(out);
  const auto ready = std::find(lines.begin(), lines.end(), kReady);
  if (ready == lines.end()) return std::nullopt;
  std::vector<std::string> closing(ready + 1, lines.end());
  while (!closing.empty() && closing.back().empty()) closing.pop_back();
  return closing;
}

// The lines of the screen `out` that contain `text`.
std::vector<std::string> LinesWith(const std::string& out, const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(out)) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

// The lines of the preview's section on the directories, its heading and the undo material
// left out.
std::vector<std::string> DirectoryLines(const std::string& out) {
  const std::vector<std::string> lines = Lines(out);
  auto at = std::find(lines.begin(), lines.end(), "Directories The Import Touches:");
  std::vector<std::string> section;
  if (at == lines.end()) return section;
  for (++at; at != lines.end() && !at->empty(); ++at) {
    if (!at->starts_with("  The Undo Material, ")) section.push_back(*at);
  }
  return section;
}

std::vector<MsgHeaderRecord> HeadersOf(const std::string& bytes) {
  std::vector<MsgHeaderRecord> headers;
  for (size_t at = 0; at + MsgHeaderRecord::kSize <= bytes.size(); at += MsgHeaderRecord::kSize) {
    MsgHeaderRecord header;
    std::copy_n(bytes.begin() + static_cast<long>(at), MsgHeaderRecord::kSize,
                header.Bytes.begin());
    headers.push_back(header);
  }
  return headers;
}

// By board: the messages not deleted before the import that it marked deleted.
std::map<int, int> MarkedDeleted(const std::string& before, const std::string& after) {
  const std::vector<MsgHeaderRecord> old_headers = HeadersOf(before);
  const std::vector<MsgHeaderRecord> new_headers = HeadersOf(after);
  std::map<int, int> marked;
  for (size_t i = 0; i < old_headers.size() && i < new_headers.size(); ++i) {
    if (!old_headers[i].IsDeleted() && new_headers[i].IsDeleted()) ++marked[old_headers[i].Board()];
  }
  return marked;
}

// The lines for `marked`, in board order, as the preview words them or the import's end.
std::vector<std::string> DeletedLines(const std::map<int, int>& marked, bool done) {
  std::vector<std::string> lines;
  for (const auto& [board, count] : marked) {
    const bool one = count == 1;
    lines.push_back(std::to_string(count) + (one ? " Message" : " Messages") + " On Board " +
                    std::to_string(board) +
                    (done ? ", Which Held No Area, " : ", Which Holds No Area, ") +
                    (done ? (one ? "Was" : "Were") : (one ? "Is" : "Are")) + " Marked Deleted");
  }
  return lines;
}

// Swaps two lines of the exported list, so that the import moves areas.
void EditList(const SampleCase& inst) {
  const std::string list = inst.work() + "/MSGCFG.IDX";
  std::vector<std::string> lines = DosLines(ReadFile(list));
  std::swap(lines.at(0), lines.at(3));
  WriteFile(list, DosText(lines));
}

class ImportEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
  }

  // A sample installation laid out as the README recommends: the message base and the menus
  // in the QuickBBS directory, the start directory beside it.
  SampleCase& Sample(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--seed", "3",       "--areas", "14",      "--messages",
                                     "80",     "--users", "3",       "--menus", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    inst_.emplace(dir_, args);
    return *inst_;
  }

  TempDir dir_;
  std::optional<SampleCase> inst_;
};

// Live messages on boards without an area: /P names each board before, and the import's end
// names each again, as done, before the lines every completed import ends with.
TEST_F(ImportEnd, MessagesMarkedDeletedAreNamedByBoardBeforeAndAfter) {
  const SampleCase& inst = Sample({"--stale-references"});
  const std::string headers = inst.quick() + "/MSG/MSGHDR.BBS";
  const std::string before = ReadFile(headers);
  ASSERT_EQ(inst.Run({"/O"}).exit_code, 0);

  const RunResult preview = inst.Run({"/P"});
  const RunResult import = inst.Run({"/I"});

  ASSERT_EQ(import.exit_code, 0) << import.out;
  const std::map<int, int> marked = MarkedDeleted(before, ReadFile(headers));
  ASSERT_GE(marked.size(), 2u) << "the sample leaves live messages on emptied boards";
  EXPECT_EQ(preview.exit_code, 0) << preview.out;
  EXPECT_EQ(LinesWith(preview.out, ", Which Holds No Area, "), DeletedLines(marked, false));
  std::vector<std::string> closing = DeletedLines(marked, true);
  closing.insert(closing.end(), {kMapLine, kTakeBackLine});
  EXPECT_EQ(ClosingLines(import.out), closing) << import.out;
}

// The recommended layout: the start directory lies outside the QuickBBS directory and is no
// cause for a mark, and the import's end names no directory.
TEST_F(ImportEnd, RecommendedLayoutIsMarkedNowhere) {
  const SampleCase& inst = Sample();
  ASSERT_EQ(inst.Run({"/O"}).exit_code, 0);

  const RunResult preview = inst.Run({"/P"});
  const RunResult compress = inst.Run({"/C"});

  EXPECT_EQ(preview.exit_code, 0) << preview.out;
  const std::string quick = inst.quick();
  EXPECT_EQ(DirectoryLines(preview.out),
            (std::vector<std::string>{
                "  The QuickBBS Directory: " + quick, "  The Message Base: " + quick + "/MSG",
                "  The Menu Files: " + quick + "/MENUS", "  The Start Directory: " + inst.work()}));
  EXPECT_EQ(compress.exit_code, 0) << compress.out;
  EXPECT_EQ(ClosingLines(compress.out), (std::vector<std::string>{kMapLine, kTakeBackLine}));
}

// A copy of the installation whose QUICKCFG.DAT still names the live message base and menus:
// /P marks both, the import's end names both while /U can still take it back, and /U does.
TEST_F(ImportEnd, CopyNamingTheLiveMessageBaseIsMarkedAndNamedAtTheEnd) {
  SampleCase& inst = Sample();
  const std::string live = inst.quick();
  const std::string copy = inst.root() + "/COPY";
  fs::create_directory(copy);
  for (const char* name : {"QUICKCFG.DAT", "MSGCFG.DAT", "AREAS.BBS", "COMBINED.BBS"}) {
    fs::copy_file(live + "/" + name, copy + "/" + name);
  }
  inst.Keep();
  const InstallationFiles live_before = inst.Files();
  const std::vector<std::pair<std::string, std::string>> on_copy = {{"QUICK", copy}};
  ASSERT_EQ(inst.Run({"/O"}, on_copy).exit_code, 0);
  EditList(inst);

  const RunResult preview = inst.Run({"/P"}, on_copy);
  const RunResult import = inst.Run({"/I"}, on_copy);

  EXPECT_EQ(preview.exit_code, 0) << preview.out;
  EXPECT_EQ(DirectoryLines(preview.out),
            (std::vector<std::string>{
                "  The QuickBBS Directory: " + copy,
                "! The Message Base, Outside The QuickBBS Directory: " + live + "/MSG",
                "! The Menu Files, Outside The QuickBBS Directory: " + live + "/MENUS",
                "  The Start Directory: " + inst.work()}));
  EXPECT_EQ(import.exit_code, 0) << import.out;
  EXPECT_EQ(ClosingLines(import.out),
            (std::vector<std::string>{
                "The Message Base In " + live + "/MSG Lies Outside The QuickBBS Directory",
                "The Menu Files In " + live + "/MENUS Lie Outside The QuickBBS Directory", kMapLine,
                kTakeBackLine}));
  EXPECT_NE(inst.Files(), live_before) << "the live message base was renumbered";

  const RunResult undo = inst.Run({"/U"}, on_copy);

  EXPECT_EQ(undo.exit_code, 0) << undo.out;
  EXPECT_EQ(inst.Files(), live_before);
}

}  // namespace
}  // namespace brdshufl::e2e
