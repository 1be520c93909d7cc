#include "sample_installation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/area_config.h"
#include "core/system_config.h"
#include "menus/menu_record.h"
#include "msgbase/msg_header.h"
#include "msgbase/msg_index.h"
#include "usertables/user_records.h"
#include "util/le_bytes.h"

namespace brdshufl::sample {
namespace {

namespace fs = std::filesystem;

static_assert(kMaxAreas == kBoardSlots);

// splitmix64, with its own mapping onto ranges: the standard distributions are free to differ
// between libraries, and the files must not.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // 0 to n - 1 for n > 0; values that would favour the low end are drawn again.
  uint64_t Below(uint64_t n) {
    const uint64_t threshold = (0 - n) % n;
    for (;;) {
      const uint64_t value = Next();
      if (value >= threshold) return value % n;
    }
  }

  size_t Index(size_t size) { return static_cast<size_t>(Below(size)); }
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<uint64_t>(high - low) + 1));
  }
  bool Chance(int percent) { return Below(100) < static_cast<uint64_t>(percent); }
  uint8_t Byte() { return static_cast<uint8_t>(Next() & 0xFF); }

  void Fill(std::span<uint8_t> bytes) {
    for (uint8_t& byte : bytes) byte = Byte();
  }

  template <typename Container>
  auto Pick(const Container& items) -> decltype(items[0]) {
    return items[Index(items.size())];
  }

 private:
  uint64_t state_;
};

// Each part of the installation draws from a stream of its own, so that changing one option
// (say the number of users) leaves the files that do not depend on it as they were.
enum class Part : uint64_t {
  kBoards = 1,
  kAreaRecords,
  kSystemConfig,
  kAreasList,
  kMessages,
  kUsers,
  kMenus,
  kMessageTexts
};

Rng PartRng(uint64_t seed, Part part) {
  Rng mixer(seed ^ (static_cast<uint64_t>(part) * 0xD1B54A32D192ED03ULL));
  return Rng(mixer.Next());
}

template <typename Record>
void AppendRecord(std::string& out, const Record& record) {
  for (const uint8_t byte : record.Bytes) out.push_back(static_cast<char>(byte));
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// ---- Areas -------------------------------------------------------------------------------

// Names hold code page 437 letters here and there (0x82 e acute, 0x81 u umlaut, 0xA4 n tilde;
// 0xA1, octal 241, a acute in the people's names below).
constexpr std::array<std::string_view, 64> kTopics = {
    "General",  "Sysop",        "Programming", "Pascal",        "C Language",   "Assembler",
    "Hardware", "Modems",       "Games",       "Music",         "Movies",       "Books",
    "Science",  "Astronomy",    "Ham Radio",   "Politics",      "Humor",        "For Sale",
    "Wanted",   "Jobs",         "Genealogy",   "Cooking",       "Gardening",    "Pets",
    "Cars",     "Motorcycles",  "Sports",      "Chess",         "OS/2",         "Windows",
    "Unix",     "Amiga",        "Atari ST",    "Commodore 64",  "BBS Software", "QuickBBS",
    "Echomail", "Netmail",      "Local Chat",  "Announcements", "Help Desk",    "Files",
    "Uploads",  "Virus Alerts", "Security",    "Travel",        "Photography",  "Art",
    "Poetry",   "Writers",      "History",     "Medicine",      "Law",          "Weather",
    "Aviation", "Trains",       "Sci-Fi",      "Star Trek",     "Comics",       "Caf\x82 Talk",
    "M\x81sik", "Espa\xA4ol",   "Shareware",   "DOS Tips"};
constexpr std::array<std::string_view, 10> kPrefixes = {
    "", "", "", "Local ", "FidoNet ", "RIME ", "Intl ", "Regional ", "The ", "Ask the "};
constexpr std::array<std::string_view, 10> kSuffixes = {" Echo",
                                                        " Conference",
                                                        " Discussion",
                                                        " Q&A",
                                                        " Chat",
                                                        " (Moderated)",
                                                        " Tips and Tricks",
                                                        "",
                                                        "",
                                                        ""};
constexpr std::array<std::string_view, 8> kShortNames = {"Q",   "Ads",  "Chat", "Misc",
                                                         "Q&A", "Test", "Mail", "Xx"};
constexpr std::array<std::string_view, 4> kJoiners = {" and ", ", ", " & ", " / "};

struct BoardPlan {
  std::vector<int> used;   // boards of the areas in use, ascending
  std::vector<int> empty;  // boards of the empty slots, ascending
  std::vector<std::string> names = std::vector<std::string>(kBoardSlots + 1);  // by board
  bool stale = false;  // SampleOptions::StaleReferences
};

std::string NormalName(Rng& rng) {
  return std::string(rng.Pick(kPrefixes)) + std::string(rng.Pick(kTopics)) +
         std::string(rng.Pick(kSuffixes));
}

// Over 40 characters: a third of them exactly 66 (cut anywhere), the others cut after a word.
std::string LongName(Rng& rng) {
  const bool longest = rng.Chance(33);
  const size_t length = longest ? kAreaNameCapacity : static_cast<size_t>(rng.Between(50, 65));
  std::string name = std::string(rng.Pick(kPrefixes)) + std::string(rng.Pick(kTopics));
  while (name.size() < length) {
    name += std::string(rng.Pick(kJoiners)) + std::string(rng.Pick(kTopics));
  }
  const size_t blank = name.rfind(' ', length);
  name.resize(longest || blank < 40 ? length : blank);
  while (name.back() == ' ' || name.back() == ',' || name.back() == '&' || name.back() == '/') {
    name.pop_back();
  }
  return name;
}

std::string AreaName(Rng& rng) {
  const uint64_t roll = rng.Below(100);
  if (roll < 8) return std::string(rng.Pick(kShortNames));
  if (roll < 16) return LongName(rng);
  return NormalName(rng);
}

// Names differ from each other, also ignoring letter case.
void NameAreas(Rng& rng, BoardPlan& plan) {
  std::set<std::string> taken;
  for (const int board : plan.used) {
    std::string name;
    bool unique = false;
    for (int attempt = 0; attempt < 20 && !unique; ++attempt) {
      name = AreaName(rng);
      unique = taken.insert(Lower(name)).second;
    }
    if (!unique) {
      name = name.substr(0, 58) + " #" + std::to_string(board);
      taken.insert(Lower(name));
    }
    plan.names[static_cast<size_t>(board)] = name;
  }
}

BoardPlan PlanBoards(uint64_t seed, int areas, bool stale) {
  Rng rng = PartRng(seed, Part::kBoards);
  std::vector<int> slots(kBoardSlots);
  std::iota(slots.begin(), slots.end(), 1);
  const auto count = static_cast<size_t>(areas);
  for (size_t i = 0; i < count; ++i) std::swap(slots[i], slots[i + rng.Index(slots.size() - i)]);
  std::vector<bool> in_use(kBoardSlots + 1, false);
  for (size_t i = 0; i < count; ++i) in_use[static_cast<size_t>(slots[i])] = true;

  BoardPlan plan;
  plan.stale = stale;
  for (int board = 1; board <= kBoardSlots; ++board) {
    (in_use[static_cast<size_t>(board)] ? plan.used : plan.empty).push_back(board);
  }
  NameAreas(rng, plan);
  return plan;
}

// A board that a message or a menu command names: one in use; with stale references now and
// then an empty slot. 0 when no area is in use and no stale reference is wanted.
int ReferencedBoard(Rng& rng, const BoardPlan& plan, int empty_percent) {
  if (!plan.stale) return plan.used.empty() ? 0 : rng.Pick(plan.used);
  const bool take_empty = plan.used.empty() || (!plan.empty.empty() && rng.Chance(empty_percent));
  return take_empty ? rng.Pick(plan.empty) : rng.Pick(plan.used);
}

std::string AreaConfigBytes(uint64_t seed, const BoardPlan& plan) {
  Rng rng = PartRng(seed, Part::kAreaRecords);
  std::string bytes;
  for (int board = 1; board <= kBoardSlots; ++board) {
    AreaConfigRecord record;
    rng.Fill(record.Bytes);
    record.SetName(plan.names[static_cast<size_t>(board)]);
    AppendRecord(bytes, record);
  }
  return bytes;
}

// ---- QUICKCFG.DAT ------------------------------------------------------------------------

std::string SystemConfigBytes(uint64_t seed, const BoardPlan& plan,
                              const std::string& msg_base_path, const std::string& menu_path) {
  Rng rng = PartRng(seed, Part::kSystemConfig);
  SystemConfigRecord config;
  rng.Fill(config.Bytes);
  config.SetMenuPath(menu_path);
  config.SetMsgBasePath(msg_base_path);
  config.SetExtendedLastRead(1);
  const int board16 = plan.used.empty() ? 0 : rng.Pick(plan.used);
  const int board8 = plan.used.empty() ? 0 : rng.Pick(plan.used);
  config.SetBoardRef16(static_cast<int16_t>(board16));
  config.SetBoardRef8(static_cast<uint8_t>(board8));
  std::string bytes;
  AppendRecord(bytes, config);
  return bytes;
}

// ---- AREAS.BBS ---------------------------------------------------------------------------

constexpr std::array<std::string_view, 8> kSystemNames = {
    "The Lighthouse BBS", "Night Owl Exchange", "Dragon's Lair",   "Midnight Express",
    "Silicon Swamp",      "Harbour Lights",     "Castle Rock BBS", "Blue Ridge Connection"};
constexpr std::array<std::string_view, 4> kPSystemNames = {"Pioneer Point BBS", "Pirate's Cove",
                                                           "Phoenix Rising", "Polar Express"};
constexpr std::array<std::string_view, 6> kSysopNames = {
    "John Smith", "Mary Jones", "Hank Miller", "Susan O'Brien", "Kees de Vries", "Ana Garc\241a"};
constexpr std::array<std::string_view, 6> kPassTags = {"FIDONEWS",   "NODELIST.DIFF",  "ELIST",
                                                       "PASCAL.NET", "SHAREWARE.NEWS", "ADS"};
constexpr std::array<std::string_view, 3> kPassKeywords = {"PASSTHRU ", "passthru ", "P "};
constexpr std::array<std::string_view, 4> kBlankLedLines = {
    "", "", " ; indented note: links changed on request of the hub", "   "};

// "System Name ! Sysop Name"; now and then a system name that begins with "P".
std::string OriginLine(Rng& rng) {
  const std::string_view system = rng.Chance(30) ? rng.Pick(kPSystemNames) : rng.Pick(kSystemNames);
  return std::string(system) + " ! " + std::string(rng.Pick(kSysopNames));
}

std::string Link(Rng& rng) {
  std::string link = std::to_string(rng.Between(1, 4)) + ":" +
                     std::to_string(rng.Between(100, 999)) + "/" +
                     std::to_string(rng.Between(1, 999));
  if (rng.Chance(20)) link += "." + std::to_string(rng.Between(1, 9));
  return link;
}

// `links_wanted` links, or 1 to 5 for 0; more while the line is shorter than `min_length`.
std::string Links(Rng& rng, size_t& length, size_t min_length, int links_wanted) {
  std::string links;
  const int count = links_wanted > 0 ? links_wanted : rng.Between(1, 5);
  for (int i = 0; i < count || length + links.size() < min_length; ++i) {
    links += rng.Chance(5) ? "  " : " ";
    links += Link(rng);
  }
  length += links.size();
  return links;
}

// The echomail tag of an area: the letters and digits of its name, upper case, words joined
// with dots.
std::string Tag(std::string_view name, int board) {
  std::string tag;
  bool word_ended = false;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) {
      word_ended = !tag.empty();
      continue;
    }
    if (word_ended) tag += '.';
    word_ended = false;
    tag += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (tag.size() >= 24) break;
  }
  return tag.empty() ? "AREA" + std::to_string(board) : tag;
}

// The board number as written: some with leading zeros ("007"), 1 to 3 characters.
std::string NumberText(Rng& rng, int board) {
  std::string digits = std::to_string(board);
  if (digits.size() < 3 && rng.Chance(15)) {
    digits.insert(0, static_cast<size_t>(rng.Between(1, static_cast<int>(3 - digits.size()))), '0');
  }
  return digits;
}

struct NumberedEntry {
  int board;
  std::string tag;
};

std::vector<NumberedEntry> NumberedEntries(Rng& rng, const BoardPlan& plan) {
  std::vector<NumberedEntry> entries;
  for (const int board : plan.used) {
    entries.push_back({board, Tag(plan.names[static_cast<size_t>(board)], board)});
  }
  // With stale references, a second line for a few areas, and a line for an empty slot or two.
  if (plan.stale && !plan.used.empty()) {
    const int doubles = rng.Between(1, static_cast<int>(std::min<size_t>(3, plan.used.size())));
    for (int i = 0; i < doubles; ++i) {
      const NumberedEntry second = entries[rng.Index(plan.used.size())];
      entries.push_back(second);
    }
  }
  if (plan.stale && !plan.empty.empty()) {
    const int stale = rng.Between(1, 2);
    for (int i = 0; i < stale; ++i) {
      const int board = rng.Pick(plan.empty);
      entries.push_back({board, "OLD.ECHO" + std::to_string(board)});
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.board < b.board; });
  // Mostly in board order, as sysops keep them, with a few lines out of place.
  for (size_t i = 0; entries.size() > 1 && i < entries.size() / 8; ++i) {
    const size_t at = rng.Index(entries.size() - 1);
    std::swap(entries[at], entries[at + 1]);
  }
  return entries;
}

// One line per entry: a few well over 79 characters and a few over 300, the rest short.
std::vector<std::string> NumberedLines(Rng& rng, const std::vector<NumberedEntry>& entries,
                                       int links) {
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    std::swap(order[i], order[i + rng.Index(order.size() - i)]);
  }
  std::vector<size_t> min_length(entries.size(), 0);
  const size_t huge = entries.empty() ? 0 : std::max<size_t>(1, entries.size() / 40);
  const size_t long_lines =
      std::min(entries.size() - huge, std::max<size_t>(1, entries.size() / 10));
  for (size_t i = 0; i < huge + long_lines; ++i) {
    min_length[order[i]] = i < huge ? static_cast<size_t>(rng.Between(301, 550))
                                    : static_cast<size_t>(rng.Between(80, 200));
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int blanks = rng.Chance(70) ? 1 : rng.Between(2, 4);
    std::string line = NumberText(rng, entries[i].board) +
                       std::string(static_cast<size_t>(blanks), ' ') + entries[i].tag;
    size_t length = line.size();
    line += Links(rng, length, min_length[i], links);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string CommentLine(Rng& rng, std::string_view origin) {
  switch (rng.Below(5)) {
    case 0:
      return "; Echomail areas of " + std::string(origin.substr(0, origin.find(" !")));
    case 1:
      return "; Areas fed by " + Link(rng);
    case 2:
      return "; ---- " + std::string(rng.Pick(kTopics)) + " ----";
    case 3:
      return ";";
    default:
      return "; Do not edit while the mailer runs";
  }
}

std::string PassLine(Rng& rng, int links) {
  std::string line = std::string(rng.Pick(kPassKeywords)) + std::string(rng.Pick(kPassTags));
  size_t length = line.size();
  return line + Links(rng, length, 0, links);
}

void InsertAnywhere(Rng& rng, std::vector<std::string>& lines, std::string line) {
  const size_t at = rng.Index(lines.size() + 1);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

// The origin line first, then the numbered lines with comments, blank-led, empty and
// pass-through lines scattered among them; CR LF line ends. Lines are added, half of them
// pass-through lines, until the file has `options.AreasLines` lines.
std::string AreasListText(uint64_t seed, const BoardPlan& plan, const SampleOptions& options) {
  Rng rng = PartRng(seed, Part::kAreasList);
  const std::string origin = OriginLine(rng);
  std::vector<std::string> body = NumberedLines(rng, NumberedEntries(rng, plan), options.Links);
  const int comments = rng.Between(3, 6);
  for (int i = 0; i < comments; ++i) InsertAnywhere(rng, body, CommentLine(rng, origin));
  const int blank_led = rng.Between(2, 4);
  for (int i = 0; i < blank_led; ++i)
    InsertAnywhere(rng, body, std::string(rng.Pick(kBlankLedLines)));
  const int pass = rng.Between(1, 3);
  for (int i = 0; i < pass; ++i) InsertAnywhere(rng, body, PassLine(rng, options.Links));
  for (size_t i = 0; body.size() + 1 < static_cast<size_t>(options.AreasLines); ++i) {
    std::string line = i % 2 == 1   ? PassLine(rng, options.Links)
                       : i % 8 == 0 ? std::string(rng.Pick(kBlankLedLines))
                                    : CommentLine(rng, origin);
    InsertAnywhere(rng, body, std::move(line));
  }

  std::string text = origin + "\r\n";
  for (const std::string& line : body) text += line + "\r\n";
  return text;
}

// ---- Message base ------------------------------------------------------------------------

constexpr std::array<std::string_view, 4> kGroupRecipients = {"All", "Sysop", "Everybody",
                                                              "Moderator"};
constexpr std::array<std::string_view, 12> kFirstNames = {
    "John", "Mary", "Hank",        "Susan", "Kees",       "Ana",
    "Bob",  "Li",   "Bartholomew", "Ed",    "Maximilian", "Jo"};
constexpr std::array<std::string_view, 12> kLastNames = {"Smith",
                                                         "Jones",
                                                         "Miller",
                                                         "O'Brien",
                                                         "de Vries",
                                                         "Garc\241a",
                                                         "Featherstonehaugh",
                                                         "Ng",
                                                         "Wolfeschlegelstein",
                                                         "Fox",
                                                         "Montgomery-Smythe",
                                                         "Uhl"};

// A name of 36 to 60 characters: its length byte says more than the field's 35.
std::string OverlongName(Rng& rng) {
  const auto length = static_cast<size_t>(rng.Between(36, 60));
  std::string name = std::string(rng.Pick(kFirstNames));
  while (name.size() < length) name += " " + std::string(rng.Pick(kLastNames));
  name.resize(length);
  return name;
}

std::string RecipientName(Rng& rng) {
  const uint64_t roll = rng.Below(100);
  if (roll < 15) return std::string(rng.Pick(kGroupRecipients));
  if (roll < 25) return OverlongName(rng);
  std::string name = std::string(rng.Pick(kFirstNames)) + " " + std::string(rng.Pick(kLastNames));
  if (rng.Chance(20)) name += "-" + std::string(rng.Pick(kLastNames));
  return name;
}

// A name longer than the field runs on into the bytes after it, as a damaged header would.
void StoreRecipient(MsgHeaderRecord& header, std::string_view name) {
  if (name.size() <= MsgHeaderRecord::kRecipientCapacity) {
    header.SetRecipient(name);
    return;
  }
  header.Bytes[MsgHeaderRecord::kRecipientOffset] = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    header.Bytes[MsgHeaderRecord::kRecipientOffset + 1 + i] = static_cast<uint8_t>(name[i]);
  }
}

MsgHeaderRecord MakeHeader(Rng& rng, const BoardPlan& plan, int number) {
  MsgHeaderRecord header;
  rng.Fill(header.Bytes);
  header.SetNumber(static_cast<int16_t>(number));
  header.SetBoard(static_cast<uint8_t>(ReferencedBoard(rng, plan, 8)));
  auto attributes = static_cast<uint8_t>(rng.Byte() & 0xEE);  // bits 0 and 4 below
  // Without an area in use only a stale reference leaves a message not deleted.
  if (rng.Chance(12) || (header.Board() == 0 && !plan.stale)) {
    attributes = static_cast<uint8_t>(attributes | 0x01);
  }
  if (rng.Chance(30)) attributes = static_cast<uint8_t>(attributes | 0x10);
  header.SetAttributes(attributes);
  StoreRecipient(header, RecipientName(rng));
  return header;
}

// Ascending numbers from a random start, with a gap now and then; never above 32767.
std::vector<MsgHeaderRecord> MakeHeaders(uint64_t seed, const BoardPlan& plan, int count) {
  Rng rng = PartRng(seed, Part::kMessages);
  int number = rng.Between(1, std::min(5000, kMaxMessages - count + 1));
  int gaps_left = kMaxMessages - (number + count - 1);
  std::vector<MsgHeaderRecord> headers;
  headers.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (i > 0) ++number;
    if (i > 0 && gaps_left > 0 && rng.Chance(10)) {
      const int gap = rng.Between(1, std::min(gaps_left, 4));
      number += gap;
      gaps_left -= gap;
    }
    headers.push_back(MakeHeader(rng, plan, number));
  }
  return headers;
}

// MSGTXT.BBS: the texts, in blocks of a length byte and 255 text bytes. A header names its text
// by the number of its first block (from 0) and the count of its blocks, each a 16-bit word.
constexpr size_t kTextBlockSize = kMsgTextBlockSize;
constexpr size_t kTextBlockCapacity = kTextBlockSize - 1;
constexpr size_t kMaxTextBlocks = 65535;

constexpr std::array<std::string_view, 10> kTextLines = {
    "Hello all,",
    "Has anyone got the new nodelist yet? Mine stopped at day 212.",
    "I agree with the last message, but the mailer still drops the link at night.",
    "",
    "Thanks for the tip about the modem string, ATZ then AT&F1 did it.",
    "For sale: 2400 baud modem, barely used, manual included.",
    "Please keep this echo on topic.",
    "--- QuickBBS",
    " * Origin: The Lighthouse BBS (1:234/56)",
    "See you on the next net meeting!"};

// A message text of lines ended by carriage returns, as QuickBBS stores them, now and then long
// enough to take several blocks.
std::string MessageText(Rng& rng) {
  const int lines = rng.Chance(5) ? rng.Between(15, 40) : rng.Between(1, 6);
  std::string text;
  for (int i = 0; i < lines; ++i) text += std::string(rng.Pick(kTextLines)) + "\r";
  return text;
}

// Appends `text` to `blocks` and points `header` at it; a text that would take the file past
// the blocks a word can number is cut at the last of them.
void StoreText(std::string& blocks, std::string_view text, MsgHeaderRecord& header) {
  const size_t first = blocks.size() / kTextBlockSize;
  text = text.substr(0, (kMaxTextBlocks - std::min(first, kMaxTextBlocks)) * kTextBlockCapacity);
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos += kTextBlockCapacity, ++count) {
    const std::string_view part = text.substr(pos, kTextBlockCapacity);
    blocks += static_cast<char>(part.size());
    blocks += part;
    blocks.append(kTextBlockCapacity - part.size(), '\0');
  }
  header.SetTextBlocks(static_cast<uint16_t>(first), static_cast<uint16_t>(count));
}

// The texts of `headers`, in header order; each header then points at its own.
std::string MessageTexts(uint64_t seed, std::vector<MsgHeaderRecord>& headers) {
  Rng rng = PartRng(seed, Part::kMessageTexts);
  std::string blocks;
  for (MsgHeaderRecord& header : headers) StoreText(blocks, MessageText(rng), header);
  return blocks;
}

struct MessageBaseFiles {
  std::string headers, index, to_index, info;
};

// The three index files as QuickBBS keeps them for `headers`. Bytes of MSGTOIDX.BBS past a
// text are 0.
MessageBaseFiles MessageBase(const std::vector<MsgHeaderRecord>& headers) {
  MessageBaseFiles files;
  int lowest = 32000, highest = 0, active = 0;
  std::array<int, kBoardSlots + 1> active_per_board{};
  for (const MsgHeaderRecord& header : headers) {
    AppendRecord(files.headers, header);
    MsgToIndexRecord to_index;
    to_index.SetText(header.IsReceived()  ? "* Received *"
                     : header.IsDeleted() ? "* Deleted *"
                                          : header.Recipient());
    AppendRecord(files.to_index, to_index);
    MsgIndexRecord index;
    index.SetNumber(header.IsDeleted() ? int16_t{-1} : header.Number());
    index.SetBoard(header.Board());
    AppendRecord(files.index, index);
    if (!header.IsDeleted()) {
      ++active;
      if (header.Board() >= 1 && header.Board() <= kBoardSlots) ++active_per_board[header.Board()];
    }
    lowest = std::min<int>(lowest, header.Number());
    highest = std::max<int>(highest, header.Number());
  }
  MsgInfoRecord info;
  info.SetLowestNumber(static_cast<int16_t>(lowest));
  info.SetHighestNumber(static_cast<int16_t>(highest));
  info.SetActiveTotal(static_cast<int16_t>(active));
  for (int board = 1; board <= kBoardSlots; ++board) {
    info.SetActivePerBoard(board,
                           static_cast<int16_t>(active_per_board[static_cast<size_t>(board)]));
  }
  AppendRecord(files.info, info);
  return files;
}

// ---- User tables -------------------------------------------------------------------------

struct UserFiles {
  std::string combined, last_read;
};

UserFiles UserTables(uint64_t seed, int users) {
  Rng rng = PartRng(seed, Part::kUsers);
  UserFiles files;
  for (int user = 0; user < users; ++user) {
    CombinedRecord combined;
    rng.Fill(combined.Bytes);
    AppendRecord(files.combined, combined);
    LastReadRecord last_read;
    rng.Fill(last_read.Bytes);
    AppendRecord(files.last_read, last_read);
  }
  return files;
}

// ---- Menus -------------------------------------------------------------------------------

constexpr std::array<std::string_view, 10> kMenuNames = {
    "MAIN.MNU",  "Msgs.mnu",    "files.MNU", "Echo.Mnu",     "SYSOP.mnu",
    "doors.MNU", "NetMail.mnu", "Local.MNU", "bulletin.Mnu", "NEWUSER.mnu"};
constexpr std::array<std::string_view, 3> kMenuBases = {"MENU", "Menu", "menu"};
constexpr std::array<std::string_view, 3> kMenuExtensions = {".MNU", ".mnu", ".Mnu"};
constexpr std::array<uint8_t, 4> kLeadingNumberTypes = {23, 24, 25, 27};
constexpr std::array<uint8_t, 20> kOtherTypes = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,
                                                 11, 14, 16, 20, 21, 22, 26, 28, 30, 40};
constexpr std::array<std::string_view, 5> kUnnumberedData = {"*", "* /T", "0", "0 /T", "*ALL"};
constexpr std::array<std::string_view, 5> kLeadingNumberTails = {"", " /T", " x", " /L /N",
                                                                 " Read Messages"};
constexpr std::array<std::string_view, 12> kPlainData = {
    "",   "MAIN", "FILES", "NEWS.ANS", "BULLETIN",     "Goodbye!",
    "/F", "12",   "5 /T",  "*",        "DOORS.BAT /N", "SYSOP /P=SECRET"};

std::string MenuFileName(size_t index) {
  if (index < kMenuNames.size()) return std::string(kMenuNames[index]);
  return std::string(kMenuBases[index % 3]) + std::to_string(index) +
         std::string(kMenuExtensions[(index / 3) % 3]);
}

// "12 /T", "9", "123 x": the area number first; now and then "*" or "0" first instead.
std::string LeadingNumberData(Rng& rng, const BoardPlan& plan) {
  if (rng.Chance(15)) return std::string(rng.Pick(kUnnumberedData));
  return std::to_string(ReferencedBoard(rng, plan, 10)) +
         std::string(rng.Pick(kLeadingNumberTails));
}

// "/M=12" or "/m=7" somewhere in the data; under a leading-number type sometimes after a
// number of its own.
std::string ParameterData(Rng& rng, const BoardPlan& plan, bool leading_number_type) {
  const std::string parameter =
      (rng.Chance(70) ? "/M=" : "/m=") + std::to_string(ReferencedBoard(rng, plan, 10));
  switch (rng.Below(5)) {
    case 0:
      return parameter;
    case 1:
      return "MSGMENU " + parameter + " /X";
    case 2:
      return "READ " + parameter;
    case 3:
      return parameter + " /T=Fido";
    default:
      return leading_number_type ? std::to_string(ReferencedBoard(rng, plan, 10)) + " " + parameter
                                 : "NEWSCAN " + parameter + " /Q";
  }
}

// The fields of a menu record beside its type and data, as a menu editor writes them; the
// program carries them through unchanged. The header record, first in each file, has the
// menu's highlight colour in place of a type and its prompt in place of the command's text.
constexpr size_t kMenuTextOffset = 7;  // the text the menu shows; the header: the prompt
constexpr size_t kMenuTextCapacity = 75;
constexpr size_t kMenuHotKeyOffset = 83;
constexpr size_t kMenuForegroundOffset = 165;
constexpr size_t kMenuBackgroundOffset = 166;
constexpr uint8_t kMaxHighlightColour = 15;

constexpr std::array<std::string_view, 6> kMenuTexts = {
    "[R] Read Messages", "[E] Enter A Message", "[S] Scan Messages",
    "[F] File Areas",    "[G] Goodbye",         "[N] New Files Since Your Last Call"};
constexpr std::array<std::string_view, 4> kMenuPrompts = {
    "Main Menu: ", "Message Menu (?=Help): ", "Select: ",
    "Your Choice, Or Enter For The Previous Menu: "};

// Random bytes, with the strings within their capacities and the colours in range.
MenuRecord FilledMenuRecord(Rng& rng, std::string_view text) {
  MenuRecord record;
  rng.Fill(record.Bytes);
  util::PutPascalString(record.Bytes, kMenuTextOffset, kMenuTextCapacity, text);
  record.SetOptionalData("");
  record.Bytes[kMenuForegroundOffset] = static_cast<uint8_t>(rng.Below(16));
  record.Bytes[kMenuBackgroundOffset] = static_cast<uint8_t>(rng.Below(8));
  return record;
}

MenuRecord MenuHeaderRecord(Rng& rng) {
  MenuRecord header = FilledMenuRecord(rng, rng.Pick(kMenuPrompts));
  header.Bytes[0] = static_cast<uint8_t>(rng.Below(kMaxHighlightColour + 1));
  return header;
}

MenuRecord MakeMenuRecord(Rng& rng, const BoardPlan& plan) {
  const std::string_view text = rng.Pick(kMenuTexts);
  MenuRecord record = FilledMenuRecord(rng, text);
  record.Bytes[kMenuHotKeyOffset] = static_cast<uint8_t>(text[1]);
  const uint64_t roll = rng.Below(100);
  if (roll < 35) {
    record.SetMenuType(rng.Pick(kLeadingNumberTypes));
    record.SetOptionalData(LeadingNumberData(rng, plan));
  } else if (roll < 55) {
    const bool leading = rng.Chance(30);
    record.SetMenuType(leading ? rng.Pick(kLeadingNumberTypes) : rng.Pick(kOtherTypes));
    record.SetOptionalData(ParameterData(rng, plan, leading));
  } else {
    record.SetMenuType(rng.Pick(kOtherTypes));
    record.SetOptionalData(rng.Pick(kPlainData));
  }
  return record;
}

// The header record, then commands: `records_wanted` records in all, or 8 to 24 for 0.
std::string MenuFileBytes(Rng& rng, const BoardPlan& plan, int records_wanted) {
  std::string bytes;
  const int records = records_wanted > 0 ? records_wanted : rng.Between(8, 24);
  AppendRecord(bytes, MenuHeaderRecord(rng));
  for (int i = 1; i < records; ++i) AppendRecord(bytes, MakeMenuRecord(rng, plan));
  return bytes;
}

// ---- Files -------------------------------------------------------------------------------

void WriteFileBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string AbsoluteDirectory(const std::string& dir) {
  if (dir.empty()) throw std::runtime_error("no directory given");
  std::string text = fs::absolute(dir).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Creates the four directories below `root`, which must be missing or empty.
void CreateDirectories(const fs::path& root) {
  if (fs::exists(root)) {
    if (!fs::is_directory(root)) {
      throw std::runtime_error(root.string() + " exists and is not a directory");
    }
    if (!fs::is_empty(root)) {
      throw std::runtime_error(root.string() +
                               " is not empty; a sample installation goes into a new or empty "
                               "directory, so that no installation is overwritten");
    }
  }
  fs::create_directories(root / "QBBS" / "MSG");
  fs::create_directories(root / "QBBS" / "MENUS");
  fs::create_directories(root / "WORK");
}

}  // namespace

std::string CheckSampleOptions(const SampleOptions& options) {
  if (options.Areas < 0 || options.Areas > kMaxAreas) return "areas must be 0 to 200";
  if (options.Messages < 0 || options.Messages > kMaxMessages) return "messages must be 0 to 32767";
  if (options.Users < 0 || options.Users > kMaxUsers) return "users must be 0 to 100000";
  if (options.Menus < 0 || options.Menus > kMaxMenus) return "menus must be 0 to 100";
  if (options.AreasLines < 0 || options.AreasLines > kMaxAreasLines) {
    return "AREAS.BBS lines must be 0 to 1000";
  }
  if (options.Links < 0 || options.Links > kMaxLinks) return "links must be 0 to 100";
  if (options.MenuRecords < 0 || options.MenuRecords > kMaxMenuRecords) {
    return "menu records must be 0 to 1000";
  }
  return {};
}

SampleInstallation WriteSampleInstallation(const std::string& dir, const SampleOptions& options) {
  if (const std::string problem = CheckSampleOptions(options); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  SampleInstallation inst;
  inst.RootDir = AbsoluteDirectory(dir);
  inst.QuickDir = inst.RootDir + "/QBBS";
  inst.WorkDir = inst.RootDir + "/WORK";
  const fs::path quick = inst.QuickDir;
  CreateDirectories(inst.RootDir);

  std::string msg_base_path = inst.QuickDir + "/MSG/";
  std::string menu_path = inst.QuickDir + "/MENUS/";
  inst.RelativePaths = options.RelativePaths || std::max(msg_base_path.size(), menu_path.size()) >
                                                    SystemConfigRecord::kPathCapacity;
  if (inst.RelativePaths) {
    msg_base_path = "../QBBS/MSG/";
    menu_path = "../QBBS/MENUS/";
  }

  const uint64_t seed = options.Seed;
  const BoardPlan plan = PlanBoards(seed, options.Areas, options.StaleReferences);
  WriteFileBytes(quick / "QUICKCFG.DAT", SystemConfigBytes(seed, plan, msg_base_path, menu_path));
  WriteFileBytes(quick / "MSGCFG.DAT", AreaConfigBytes(seed, plan));
  WriteFileBytes(quick / "AREAS.BBS", AreasListText(seed, plan, options));

  const UserFiles users = UserTables(seed, options.Users);
  WriteFileBytes(quick / "COMBINED.BBS", users.combined);
  WriteFileBytes(quick / "MSG" / "LASTREAD.BBS", users.last_read);

  std::vector<MsgHeaderRecord> headers = MakeHeaders(seed, plan, options.Messages);
  WriteFileBytes(quick / "MSG" / "MSGTXT.BBS", MessageTexts(seed, headers));
  const MessageBaseFiles messages = MessageBase(headers);
  WriteFileBytes(quick / "MSG" / "MSGHDR.BBS", messages.headers);
  WriteFileBytes(quick / "MSG" / "MSGIDX.BBS", messages.index);
  WriteFileBytes(quick / "MSG" / "MSGTOIDX.BBS", messages.to_index);
  WriteFileBytes(quick / "MSG" / "MSGINFO.BBS", messages.info);

  Rng menu_rng = PartRng(seed, Part::kMenus);
  for (size_t i = 0; i < static_cast<size_t>(options.Menus); ++i) {
    WriteFileBytes(quick / "MENUS" / MenuFileName(i),
                   MenuFileBytes(menu_rng, plan, options.MenuRecords));
  }
  return inst;
}

}  // namespace brdshufl::sample
