#include "driver/undo_journal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

#include "util/checksum.h"

namespace brdshufl {
namespace {

constexpr std::string_view kHeadingWord = "BRDSHUFL-UNDO";
constexpr std::string_view kSealMark = " #";
constexpr size_t kSealSize = 18;  // " #" and 16 hex digits
constexpr std::string_view kStampMark = " @";

std::string Heading(int format) { return std::string(kHeadingWord) + " " + std::to_string(format); }

// Appends a path or name as one token: every byte outside the printable ASCII letters, and "%",
// as %XX.
void AppendEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < 0x7F && byte != '%' && byte != '=') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
}

std::string Encode(std::string_view text) {
  std::string out;
  AppendEncoded(out, text);
  return out;
}

// Takes upper-case digits alone, as Encode writes them; anything else gives -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Decode(std::string_view token) {
  std::string out;
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '%') {
      out += token[i];
      continue;
    }
    // Both digits must be there: for "%20" the test is 2 >= 3 and decoding goes on, for "%2" it is
    // 2 >= 2 and the token is refused.
    if (i + 2 >= token.size()) return std::nullopt;
    const int high = HexDigit(token[i + 1]);
    const int low = HexDigit(token[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, the slash. The loop's own step then passes the second digit.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

constexpr size_t kHexDigits = 16;

// `value` as 16 lower-case hex digits.
std::array<char, kHexDigits> HexDigits(uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, kHexDigits> text{};
  for (size_t i = kHexDigits; i-- > 0; value >>= 4) text[i] = kDigits[value & 0x0F];
  return text;
}

void AppendHex(std::string& out, uint64_t value) {
  const std::array<char, kHexDigits> text = HexDigits(value);
  out.append(text.data(), text.size());
}

template <typename Integer>
void AppendNumber(std::string& out, Integer value) {
  char text[24];
  const auto [end, ec] = std::to_chars(std::begin(text), std::end(text), value);
  out.append(std::begin(text), end);
}

std::string Number(uint64_t value) {
  std::string out;
  AppendNumber(out, value);
  return out;
}

// Appends `body` closed by its checksum and a line end.
void AppendSealed(std::string& out, std::string_view body) {
  out += body;
  out += kSealMark;
  AppendHex(out, util::ChecksumOf(body));
  out += '\n';
}

// Every body sealed as the lines of one append after the first `lines` lines of the journal;
// in format 2, each stamped first with the run id, its line number and that of the last line of
// its append.
JournalAppend AppendOf(int format, uint64_t run_id, uint64_t lines,
                       const std::vector<std::string>& bodies) {
  JournalAppend append;
  const uint64_t last = lines + bodies.size();
  std::string stamped;
  for (const std::string& body : bodies) {
    if (format == 1) {
      AppendSealed(append.Text, body);
    } else {
      stamped.assign(body);
      stamped += kStampMark;
      AppendHex(stamped, run_id);
      stamped += '.';
      AppendNumber(stamped, lines + 1 + append.Lines);
      stamped += '.';
      AppendNumber(stamped, last);
      AppendSealed(append.Text, stamped);
    }
    ++append.Lines;
  }
  return append;
}

const char* KindName(OriginalKind kind) {
  switch (kind) {
    case OriginalKind::kLink:
      return "link";
    case OriginalKind::kCopy:
      return "copy";
    case OriginalKind::kNone:
      break;
  }
  return "none";
}

// Appends the word " key=" and `value`.
template <typename Integer>
void AppendField(std::string& out, std::string_view key, Integer value) {
  out += ' ';
  out += key;
  out += '=';
  AppendNumber(out, value);
}

std::string FileLine(const JournalFile& file) {
  std::string line = "file ";
  AppendEncoded(line, file.Path);
  line += " kind=";
  line += KindName(file.Kind);
  line += " temp=";
  AppendEncoded(line, file.Temp);
  if (file.IsMap) line += " role=map";
  if (file.Kind == OriginalKind::kNone) return line;
  line += " original=";
  AppendEncoded(line, file.Original);
  AppendField(line, "size", file.Size);
  AppendField(line, "mode", uint64_t{file.Mode});
  AppendField(line, "uid", uint64_t{file.Uid});
  AppendField(line, "gid", uint64_t{file.Gid});
  AppendField(line, "mtime", file.MtimeSeconds);
  line += '.';
  AppendNumber(line, file.MtimeNanoseconds);
  AppendField(line, "dev", file.Device);
  AppendField(line, "ino", file.Inode);
  if (file.Checksum) {
    line += " sum=";
    AppendHex(line, *file.Checksum);
  }
  return line;
}

// One line, split into its words; the checksum checked and taken off.
struct Line {
  std::string_view Word;               // the first word
  std::vector<std::string_view> Rest;  // the words after it
  // The key=value words among them, as key and value: the last of a key counts.
  std::vector<std::pair<std::string_view, std::string_view>> Fields;

  // The value of the last word "key=value", or nullptr.
  const std::string_view* Find(std::string_view key) const {
    const auto found = std::find_if(Fields.rbegin(), Fields.rend(),
                                    [key](const auto& field) { return field.first == key; });
    return found == Fields.rend() ? nullptr : &found->second;
  }
  // The value of the word "key=value", empty when there is none.
  std::string_view Field(std::string_view key) const {
    const std::string_view* value = Find(key);
    return value == nullptr ? std::string_view() : *value;
  }
};

// The body of a sealed line whose checksum matches.
std::optional<std::string_view> SealedBody(std::string_view text) {
  const size_t mark = text.rfind(kSealMark);
  if (mark == std::string_view::npos || text.size() - mark != kSealSize) return std::nullopt;
  const std::string_view body = text.substr(0, mark);
  const std::array<char, kHexDigits> sum = HexDigits(util::ChecksumOf(body));
  if (std::string_view(sum.data(), sum.size()) != text.substr(mark + kSealMark.size())) {
    return std::nullopt;
  }
  return body;
}

Line WordsOf(std::string_view body) {
  Line line;
  const auto words = static_cast<size_t>(std::count(body.begin(), body.end(), ' '));
  line.Rest.reserve(words);
  line.Fields.reserve(words);
  size_t pos = 0;
  bool first = true;
  while (pos <= body.size()) {
    const size_t end = std::min(body.find(' ', pos), body.size());
    const std::string_view word = body.substr(pos, end - pos);
    if (first) {
      line.Word = word;
      first = false;
    } else {
      line.Rest.push_back(word);
      if (const size_t eq = word.find('='); eq != std::string_view::npos) {
        line.Fields.emplace_back(word.substr(0, eq), word.substr(eq + 1));
      }
    }
    pos = end + 1;
  }
  return line;
}

// The whole text must be a number that fits T: empty text, "12x" and an overflow all fail. With a
// signed T a minus sign is accepted, which ParseMtime uses for the seconds.
template <typename T>
bool ParseUnsigned(std::string_view text, T& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseMtime(std::string_view text, int64_t& seconds, int64_t& nanoseconds) {
  const size_t dot = text.find('.');
  return dot != std::string_view::npos && ParseUnsigned(text.substr(0, dot), seconds) &&
         ParseUnsigned(text.substr(dot + 1), nanoseconds);
}

std::optional<JournalFile> ParseFile(const Line& line) {
  if (line.Rest.empty()) return std::nullopt;
  JournalFile file;
  const auto path = Decode(line.Rest[0]);
  const std::string_view* kind = line.Find("kind");
  const std::string_view* temp = line.Find("temp");
  if (!path || path->empty() || kind == nullptr || temp == nullptr) return std::nullopt;
  file.Path = *path;
  const auto temp_path = Decode(*temp);
  if (!temp_path) return std::nullopt;
  file.Temp = *temp_path;
  file.IsMap = line.Field("role") == "map";
  if (*kind == "none") return file;
  file.Kind = *kind == "link" ? OriginalKind::kLink : OriginalKind::kCopy;
  if (*kind != "link" && *kind != "copy") return std::nullopt;
  const auto field = [&line](std::string_view key) { return line.Field(key); };
  const auto original = Decode(field("original"));
  if (!original || original->empty() || !ParseUnsigned(field("size"), file.Size) ||
      !ParseUnsigned(field("mode"), file.Mode) || !ParseUnsigned(field("uid"), file.Uid) ||
      !ParseUnsigned(field("gid"), file.Gid) ||
      !ParseMtime(field("mtime"), file.MtimeSeconds, file.MtimeNanoseconds) ||
      !ParseUnsigned(field("dev"), file.Device) || !ParseUnsigned(field("ino"), file.Inode)) {
    return std::nullopt;
  }
  file.Original = *original;
  if (const std::string_view sum = field("sum"); !sum.empty()) {
    uint64_t value = 0;
    if (!ParseUnsigned(sum, value, 16)) return std::nullopt;
    file.Checksum = value;
  }
  return file;
}

// The file a "replaced" line names, when it names one of the journal.
JournalFile* ParseIndex(const Line& line, Journal& journal) {
  size_t index = 0;
  if (line.Rest.empty() || !ParseUnsigned(line.Rest[0], index) || index >= journal.Files.size()) {
    return nullptr;
  }
  return &journal.Files[index];
}

// A "replaced" line: the file's bytes after, and before as the import read them where the line
// says (the first time a file is replaced, before its bytes changed). False when it does not
// read.
bool ReadReplaced(const Line& line, Journal& journal) {
  JournalFile* file = ParseIndex(line, journal);
  if (file == nullptr || !ParseUnsigned(line.Field("size"), file->NewSize) ||
      !ParseUnsigned(line.Field("sum"), file->NewChecksum, 16)) {
    return false;
  }
  const std::string_view old_size = line.Field("oldsize");
  const std::string_view old_sum = line.Field("oldsum");
  if (!old_size.empty() || !old_sum.empty()) {
    uint64_t size = 0;
    uint64_t sum = 0;
    if (!ParseUnsigned(old_size, size) || !ParseUnsigned(old_sum, sum, 16)) return false;
    if (!file->Replaced) {
      file->Size = size;
      file->Checksum = sum;
    }
  }
  file->Replaced = true;
  return true;
}

// An "unchanged" line: the import left the file as it was, its bytes of the size and checksum
// the line gives. False when it does not read.
bool ReadUnchanged(const Line& line, Journal& journal) {
  JournalFile* file = ParseIndex(line, journal);
  uint64_t size = 0;
  uint64_t sum = 0;
  if (file == nullptr || !ParseUnsigned(line.Field("size"), size) ||
      !ParseUnsigned(line.Field("sum"), sum, 16)) {
    return false;
  }
  if (!file->Replaced) {
    file->Size = size;
    file->Checksum = sum;
  }
  file->Unchanged = true;
  return true;
}

// Format 2: a stamped line taken apart.
struct StampedLine {
  std::string_view Body;
  uint64_t RunId = 0;
  uint64_t Number = 0;
  uint64_t Last = 0;  // the last line of its append
};

std::optional<StampedLine> Unstamp(std::string_view text) {
  const std::optional<std::string_view> sealed = SealedBody(text);
  if (!sealed) return std::nullopt;
  const size_t mark = sealed->rfind(kStampMark);
  if (mark == std::string_view::npos) return std::nullopt;
  StampedLine line;
  line.Body = sealed->substr(0, mark);
  const std::string_view stamp = sealed->substr(mark + kStampMark.size());
  const size_t first = stamp.find('.');
  const size_t second = first == std::string_view::npos ? first : stamp.find('.', first + 1);
  if (second == std::string_view::npos || !ParseUnsigned(stamp.substr(0, first), line.RunId, 16) ||
      !ParseUnsigned(stamp.substr(first + 1, second - first - 1), line.Number) ||
      !ParseUnsigned(stamp.substr(second + 1), line.Last) || line.Last < line.Number) {
    return std::nullopt;
  }
  return line;
}

// The whole lines of `text`; a piece after the last line end never finished.
std::vector<std::string_view> WholeLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) break;
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// The bodies of a journal's lines that count, or the problem.
struct Bodies {
  std::vector<std::string_view> Bodies;
  uint64_t RunId = 0;
  std::string Problem;
};

// Format 1: every line sealed; a last line that does not read is passed over once the armed
// part is whole (the interpretation finds it so).
Bodies BodiesOfFormat1(const std::vector<std::string_view>& lines) {
  Bodies out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::string_view> body = SealedBody(lines[i]);
    if (!body) {
      if (i + 1 == lines.size() && i > 0) break;  // torn by a crash while it was written
      out.Problem = "Line " + std::to_string(i + 1) + " Does Not Read Back As Written";
      return out;
    }
    out.Bodies.push_back(*body);
  }
  return out;
}

// Whether every whole line of this journal after line `damaged` belongs to the append that line
// is part of, which began after line `closed` and, when known, ends at line `last`.
bool OnlyTheLastAppendFollows(const std::vector<std::string_view>& lines, size_t damaged,
                              uint64_t run_id, uint64_t closed, std::optional<uint64_t> last) {
  for (size_t i = damaged + 1; i < lines.size(); ++i) {
    const std::optional<StampedLine> line = Unstamp(lines[i]);
    if (!line || line->RunId != run_id) continue;  // garbage, or a line of an earlier journal
    if (line->Number <= closed || (last && line->Last != *last)) return false;
    last = line->Last;
  }
  return true;
}

// Format 2: the lines numbered from 1 without a gap, each append closed by its last line. An
// append that does not read to its end, with nothing of a later append after it, never
// completed: it is left out whole.
Bodies BodiesOfFormat2(const std::vector<std::string_view>& lines) {
  Bodies out;
  const std::optional<StampedLine> heading = lines.empty() ? std::nullopt : Unstamp(lines[0]);
  if (!heading || heading->Number != 1) {
    out.Problem = "Line 1 Does Not Read Back As Written";
    return out;
  }
  out.RunId = heading->RunId;
  size_t closed = 0;             // the lines of the appends read to their end
  std::optional<uint64_t> last;  // the last line of the append being read
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::optional<StampedLine> line = Unstamp(lines[i]);
    const bool fits =
        line && line->RunId == out.RunId && line->Number == i + 1 && (!last || line->Last == *last);
    if (!fits) {
      if (OnlyTheLastAppendFollows(lines, i, out.RunId, closed, last)) break;
      out.Problem = "Line " + std::to_string(i + 1) + " Does Not Read Back As Written";
      return out;
    }
    out.Bodies.push_back(line->Body);
    last = line->Last;
    if (line->Number == line->Last) {
      closed = out.Bodies.size();
      last.reset();
    }
  }
  out.Bodies.resize(closed);
  return out;
}

}  // namespace

std::string EncodeArmedJournal(const Journal& journal) {
  std::vector<std::string> bodies = {Heading(journal.Format)};
  for (const JournalFile& file : journal.Files) bodies.push_back(FileLine(file));
  for (const std::string& temp : journal.Temps) bodies.push_back("temp " + Encode(temp));
  bodies.push_back("armed files=" + Number(uint64_t{journal.Files.size()}) +
                   " temps=" + Number(uint64_t{journal.Temps.size()}));
  return AppendOf(journal.Format, journal.RunId, 0, bodies).Text;
}

namespace {

// The body "`word` index size=... sum=...".
std::string SizeAndSumBody(std::string_view word, size_t index, uint64_t size, uint64_t checksum) {
  std::string body(word);
  body += ' ';
  AppendNumber(body, uint64_t{index});
  AppendField(body, "size", size);
  body += " sum=";
  AppendHex(body, checksum);
  return body;
}

}  // namespace

std::string ReplacedBody(size_t index, uint64_t size, uint64_t checksum,
                         std::optional<uint64_t> before_size,
                         std::optional<uint64_t> before_checksum) {
  std::string body = SizeAndSumBody("replaced", index, size, checksum);
  if (before_size && before_checksum) {
    AppendField(body, "oldsize", *before_size);
    body += " oldsum=";
    AppendHex(body, *before_checksum);
  }
  return body;
}

std::string UnchangedBody(size_t index, uint64_t size, uint64_t checksum) {
  return SizeAndSumBody("unchanged", index, size, checksum);
}

JournalAppend EncodeAppend(const Journal& journal, const std::vector<std::string>& bodies) {
  if (journal.Format == 1) {
    std::vector<std::string> plain;
    for (const std::string& body : bodies) {
      // Format 1 knows no bytes before in its replaced lines.
      plain.push_back(body.substr(0, body.find(" oldsize=")));
    }
    return AppendOf(1, 0, journal.Lines, plain);
  }
  return AppendOf(journal.Format, journal.RunId, journal.Lines, bodies);
}

namespace {

// Sets the format of a journal whose first line is `first`. Returns the problem, or empty.
std::string ReadFormat(std::string_view first, Journal& journal) {
  if (first.starts_with(Heading(1) + std::string(kSealMark))) {
    journal.Format = 1;
  } else if (!first.starts_with(Heading(2) + std::string(kStampMark))) {
    return SealedBody(first) ? "It Is Not A BRDSHUFL Undo Journal"
                             : "Line 1 Does Not Read Back As Written";
  }
  return {};
}

// A line of the armed part: a file, a work file, or the count that ends the part (`armed` is
// then set). Returns what is wrong with the line, or empty.
std::string ReadArmedLine(const Line& line, Journal& journal, bool& armed) {
  if (line.Word == "file") {
    const std::optional<JournalFile> file = ParseFile(line);
    if (!file) return " Does Not Describe A File";
    journal.Files.push_back(*file);
  } else if (line.Word == "temp" && line.Rest.size() == 1) {
    const auto temp = Decode(line.Rest[0]);
    if (!temp) return " Does Not Describe A File";
    journal.Temps.push_back(*temp);
  } else if (line.Word == "armed") {
    size_t files = 0;
    size_t temps = 0;
    if (!ParseUnsigned(line.Field("files"), files) || !ParseUnsigned(line.Field("temps"), temps) ||
        files != journal.Files.size() || temps != journal.Temps.size()) {
      return " Does Not Count The Files Above It";
    }
    armed = true;
  } else {
    return " Is Not Understood";
  }
  return {};
}

// A line after the armed part: a file replaced or left unchanged, the import complete, the undo
// started. Returns what is wrong with the line, or empty.
std::string ReadProgressLine(const Line& line, Journal& journal) {
  if (line.Word == "replaced" || line.Word == "unchanged") {
    const bool read =
        line.Word == "replaced" ? ReadReplaced(line, journal) : ReadUnchanged(line, journal);
    if (!read) {
      return line.Rest.empty() || !ParseIndex(line, journal) ? " Names No File Of The Journal"
                                                             : " Is Not Understood";
    }
  } else if (line.Word == kCompleteBody) {
    journal.Complete = true;
  } else if (line.Word == kUndoBody) {
    journal.UndoStarted = true;
  } else {
    return " Is Not Understood";
  }
  return {};
}

}  // namespace

JournalReading DecodeJournal(std::string_view text) {
  JournalReading reading;
  auto damaged = [&reading](std::string problem) {
    reading.Ok = false;
    reading.Problem = std::move(problem);
    return reading;
  };
  const std::vector<std::string_view> lines = WholeLines(text);
  if (lines.empty()) return damaged("It Ends Before The Files It Lists Are Counted");
  Journal& journal = reading.Journal;
  if (std::string problem = ReadFormat(lines[0], journal); !problem.empty()) {
    return damaged(std::move(problem));
  }
  const Bodies read = journal.Format == 1 ? BodiesOfFormat1(lines) : BodiesOfFormat2(lines);
  if (!read.Problem.empty()) return damaged(read.Problem);
  if (!read.Bodies.empty() && read.Bodies[0] != Heading(journal.Format)) {
    return damaged("It Is Not A BRDSHUFL Undo Journal");
  }
  journal.RunId = read.RunId;
  journal.Lines = read.Bodies.size();
  bool armed = false;
  for (size_t i = 1; i < read.Bodies.size(); ++i) {
    const Line line = WordsOf(read.Bodies[i]);
    const std::string problem =
        armed ? ReadProgressLine(line, journal) : ReadArmedLine(line, journal, armed);
    if (!problem.empty()) return damaged("Line " + std::to_string(i + 1) + problem);
  }
  if (!armed) return damaged("It Ends Before The Files It Lists Are Counted");
  reading.Ok = true;
  return reading;
}

}  // namespace brdshufl
