#include "driver/undo_journal.h"

#include <charconv>
#include <cstdio>
#include <map>

#include "util/checksum.h"

namespace brdshufl {
namespace {

constexpr std::string_view kHeading = "BRDSHUFL-UNDO 1";

// A path or name as one token: every byte outside the printable ASCII letters, and "%", as %XX.
std::string Encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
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
  return out;
}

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
    if (i + 2 >= token.size()) return std::nullopt;
    const int high = HexDigit(token[i + 1]);
    const int low = HexDigit(token[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// `body` closed by its checksum and a line end.
std::string Sealed(const std::string& body) {
  return body + " #" + Hex(util::ChecksumOf(body)) + "\n";
}

std::string Number(uint64_t value) { return std::to_string(value); }
std::string Number(int64_t value) { return std::to_string(value); }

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

std::string FileLine(const JournalFile& file) {
  std::string line =
      "file " + Encode(file.Path) + " kind=" + KindName(file.Kind) + " temp=" + Encode(file.Temp);
  if (file.IsMap) line += " role=map";
  if (file.Kind == OriginalKind::kNone) return line;
  line += " original=" + Encode(file.Original) + " size=" + Number(file.Size) +
          " mode=" + Number(uint64_t{file.Mode}) + " uid=" + Number(uint64_t{file.Uid}) +
          " gid=" + Number(uint64_t{file.Gid}) + " mtime=" + Number(file.MtimeSeconds) + "." +
          Number(file.MtimeNanoseconds) + " dev=" + Number(file.Device) +
          " ino=" + Number(file.Inode);
  if (file.Checksum) line += " sum=" + Hex(*file.Checksum);
  return line;
}

// One line, split into its words; the checksum checked and taken off.
struct Line {
  std::string_view word;                                // the first word
  std::vector<std::string_view> rest;                   // the words after it
  std::map<std::string_view, std::string_view> fields;  // the key=value words among them

  // The value of the word "key=value", empty when there is none.
  std::string_view Field(std::string_view key) const {
    const auto found = fields.find(key);
    return found == fields.end() ? std::string_view() : found->second;
  }
};

std::optional<Line> Unseal(std::string_view text) {
  const size_t mark = text.rfind(" #");
  if (mark == std::string_view::npos || text.size() - mark != 18) return std::nullopt;
  const std::string_view body = text.substr(0, mark);
  if (Hex(util::ChecksumOf(body)) != text.substr(mark + 2)) return std::nullopt;
  Line line;
  size_t pos = 0;
  bool first = true;
  while (pos <= body.size()) {
    const size_t end = std::min(body.find(' ', pos), body.size());
    const std::string_view word = body.substr(pos, end - pos);
    if (first) {
      line.word = word;
      first = false;
    } else {
      line.rest.push_back(word);
      if (const size_t eq = word.find('='); eq != std::string_view::npos) {
        line.fields[word.substr(0, eq)] = word.substr(eq + 1);
      }
    }
    pos = end + 1;
  }
  return line;
}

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
  if (line.rest.empty()) return std::nullopt;
  JournalFile file;
  const auto path = Decode(line.rest[0]);
  const auto kind = line.fields.find("kind");
  const auto temp = line.fields.find("temp");
  if (!path || path->empty() || kind == line.fields.end() || temp == line.fields.end()) {
    return std::nullopt;
  }
  file.Path = *path;
  const auto temp_path = Decode(temp->second);
  if (!temp_path) return std::nullopt;
  file.Temp = *temp_path;
  file.IsMap = line.Field("role") == "map";
  if (kind->second == "none") return file;
  file.Kind = kind->second == "link" ? OriginalKind::kLink : OriginalKind::kCopy;
  if (kind->second != "link" && kind->second != "copy") return std::nullopt;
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

}  // namespace

std::string EncodeArmedJournal(const Journal& journal) {
  std::string text = Sealed(std::string(kHeading));
  for (const JournalFile& file : journal.Files) text += Sealed(FileLine(file));
  for (const std::string& temp : journal.Temps) text += Sealed("temp " + Encode(temp));
  text += Sealed("armed files=" + Number(uint64_t{journal.Files.size()}) +
                 " temps=" + Number(uint64_t{journal.Temps.size()}));
  return text;
}

std::string EncodeReplacedLine(size_t index, uint64_t size, uint64_t checksum) {
  return Sealed("replaced " + Number(uint64_t{index}) + " size=" + Number(size) +
                " sum=" + Hex(checksum));
}

std::string EncodeUnchangedLine(size_t index) {
  return Sealed("unchanged " + Number(uint64_t{index}));
}

std::string EncodeCompleteLine() { return Sealed("complete"); }

std::string EncodeUndoLine() { return Sealed("undo"); }

JournalReading DecodeJournal(std::string_view text) {
  JournalReading reading;
  auto damaged = [&reading](std::string problem) {
    reading.ok = false;
    reading.problem = std::move(problem);
    return reading;
  };
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) break;  // a line without its end never finished
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  Journal& journal = reading.journal;
  bool armed = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::optional<Line> line = Unseal(lines[i]);
    const std::string where = "Line " + std::to_string(i + 1);
    if (!line) {
      if (armed && i + 1 == lines.size()) break;  // torn by a crash while it was written
      return damaged(where + " Does Not Read Back As Written");
    }
    if (i == 0) {
      if (lines[i].substr(0, lines[i].size() - 18) != kHeading) {
        return damaged("It Is Not A BRDSHUFL Undo Journal");
      }
      continue;
    }
    if (!armed) {
      if (line->word == "file") {
        const std::optional<JournalFile> file = ParseFile(*line);
        if (!file) return damaged(where + " Does Not Describe A File");
        journal.Files.push_back(*file);
      } else if (line->word == "temp" && line->rest.size() == 1) {
        const auto temp = Decode(line->rest[0]);
        if (!temp) return damaged(where + " Does Not Describe A File");
        journal.Temps.push_back(*temp);
      } else if (line->word == "armed") {
        size_t files = 0;
        size_t temps = 0;
        if (!ParseUnsigned(line->Field("files"), files) ||
            !ParseUnsigned(line->Field("temps"), temps) || files != journal.Files.size() ||
            temps != journal.Temps.size()) {
          return damaged(where + " Does Not Count The Files Above It");
        }
        armed = true;
      } else {
        return damaged(where + " Is Not Understood");
      }
      continue;
    }
    if (line->word == "replaced") {
      size_t index = 0;
      JournalFile* file = nullptr;
      if (line->rest.empty() || !ParseUnsigned(line->rest[0], index) ||
          index >= journal.Files.size()) {
        return damaged(where + " Names No File Of The Journal");
      }
      file = &journal.Files[index];
      if (!ParseUnsigned(line->Field("size"), file->NewSize) ||
          !ParseUnsigned(line->Field("sum"), file->NewChecksum, 16)) {
        return damaged(where + " Is Not Understood");
      }
      file->Replaced = true;
    } else if (line->word == "unchanged") {
      size_t index = 0;
      if (line->rest.size() != 1 || !ParseUnsigned(line->rest[0], index) ||
          index >= journal.Files.size()) {
        return damaged(where + " Names No File Of The Journal");
      }
      journal.Files[index].Unchanged = true;
    } else if (line->word == "complete") {
      journal.Complete = true;
    } else if (line->word == "undo") {
      journal.UndoStarted = true;
    } else {
      return damaged(where + " Is Not Understood");
    }
  }
  if (!armed) return damaged("It Ends Before The Files It Lists Are Counted");
  reading.ok = true;
  return reading;
}

}  // namespace brdshufl
