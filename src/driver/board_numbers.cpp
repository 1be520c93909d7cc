/*
 * Turns a table of areas into a count and a list of empty boards, writes them as text lines, and
 * reads them back under strict checks. The reader takes the leading number of each line, the first
 * as the count and the later ones as boards, and stops at the first line that breaks a rule. What
 * it returns counts as read once the last line has passed.
 */
#include "driver/board_numbers.h"

#include <optional>

#include "host/text_file.h"

namespace brdshufl {
namespace {

// The decimal number at the start of `line`, or nullopt.
std::optional<long> LeadingNumber(const std::string& line) {
  size_t pos = line.find_first_not_of(" \t");
  if (pos == std::string::npos) return std::nullopt;
  const size_t digits = pos;
  long value = 0;
  for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos) {
    value = value * 10 + (line[pos] - '0');
    // Checked after each digit, so value never passes 999999 and cannot overflow a long, however
    // many digits follow.
    if (value > 99999) return std::nullopt;
  }
  // No digit was taken, as for a word or a minus sign, so a result is never negative.
  if (pos == digits) return std::nullopt;
  if (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') return std::nullopt;
  return value;
}

std::string LineProblem(int line_number, const std::string& what) {
  return "Line " + std::to_string(line_number) + " " + what;
}

}  // namespace

ExportNumbers NumbersOf(const AreaNameTable& records) {
  ExportNumbers numbers;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records.record(i).IsEmpty()) {
      numbers.DroppedBoards.push_back(static_cast<int16_t>(i + 1));
    } else {
      ++numbers.ExportedCount;
    }
  }
  return numbers;
}

void WriteBoardNumbersFile(const host::HostPath& path, const ExportNumbers& numbers) {
  auto file = host::TextWriter::CreateReplacement(path);
  file.WriteLine(std::to_string(numbers.ExportedCount));
  for (const int16_t board : numbers.DroppedBoards) file.WriteLine(std::to_string(board));
  file.Commit();
}

BoardNumbersReading ReadBoardNumbersFile(const host::HostPath& path) {
  BoardNumbersReading reading;
  int error = 0;
  auto file = host::TextReader::TryOpen(path, error);
  if (!file) return reading;

  // Set before the first line is read, so that each early return below reports damage; Numbers
  // then holds just what came before the bad line.
  reading.Status = BoardNumbersReading::Status::kDamaged;
  std::string line;
  int line_number = 0;
  while (file->ReadLine(line)) {
    ++line_number;
    const std::optional<long> value = LeadingNumber(line);
    if (!value) {
      reading.Problem = LineProblem(line_number, "Holds No Number");
      return reading;
    }
    if (line_number == 1) {
      if (*value > kBoardSlots) {
        reading.Problem = LineProblem(line_number, "Counts More Than 200 Areas");
        return reading;
      }
      reading.Numbers.ExportedCount = static_cast<int16_t>(*value);
      continue;
    }
    if (*value < 1 || *value > kBoardSlots) {
      reading.Problem = LineProblem(line_number, "Holds No Board Number From 1 To 200");
      return reading;
    }
    if (reading.Numbers.DroppedBoards.size() == kBoardSlots) {
      reading.Problem = LineProblem(line_number, "Is One Board Number More Than 200");
      return reading;
    }
    reading.Numbers.DroppedBoards.push_back(static_cast<int16_t>(*value));
  }
  file->Close();
  if (line_number == 0) {
    reading.Problem = "It Is Empty";
    return reading;
  }
  reading.Status = BoardNumbersReading::Status::kRead;
  return reading;
}

}  // namespace brdshufl
