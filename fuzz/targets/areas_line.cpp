// One AREAS.BBS line: its class follows its first character, and a numbered line read back
// from its parts is the line itself.
#include <string>

#include "echolist/areas_list.h"
#include "support/check.h"
#include "targets/targets.h"
#include "util/number_text.h"

namespace brdshufl::fuzz {
namespace {

AreasLineClass ExpectedClass(std::string_view line) {
  if (line.empty() || line.front() == ' ') return AreasLineClass::kBlankLed;
  if (line.front() == 'P' || line.front() == 'p') return AreasLineClass::kPassThrough;
  if (line.front() == ';') return AreasLineClass::kComment;
  return AreasLineClass::kNumbered;
}

}  // namespace

void FuzzAreasLine(Input input) {
  const std::string_view line = AsText(input);
  FUZZ_CHECK(ClassifyAreasLine(line) == ExpectedClass(line));

  const size_t blank = line.find(' ');
  const bool blank_fits = blank >= 1 && blank <= 3;
  const std::optional<NumberedAreasLine> parsed = ParseNumberedLine(line);
  if (!parsed) {
    FUZZ_CHECK(!blank_fits || !util::ParseNumberText(line.substr(0, blank)));
    return;
  }
  FUZZ_CHECK(blank_fits);
  FUZZ_CHECK(parsed->OldNumber == line.substr(0, blank));
  FUZZ_CHECK(util::ParseNumberText(parsed->OldNumber) == parsed->Number);
  // The blanks after the number, and only they, are left out of the remainder.
  FUZZ_CHECK(parsed->Remainder.empty() || parsed->Remainder.front() != ' ');
  FUZZ_CHECK(line.ends_with(parsed->Remainder));
  const std::string_view gap = line.substr(blank, line.size() - blank - parsed->Remainder.size());
  FUZZ_CHECK(!gap.empty() && gap.find_first_not_of(' ') == std::string_view::npos);
}

}  // namespace brdshufl::fuzz
