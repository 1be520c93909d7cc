// The AREAS.BBS reindex: the echomail area list follows its areas to their new board numbers.
//
// Pass 1 (LoadAreasList), before MSGCFG.DAT is rebuilt, reads every line and binds each
// numbered line to the name of the area its number designates in the old configuration.
// Pass 2 (RewriteAreasList), after the rebuild, finds each name's new board number, sorts the
// numbered lines by it and writes the file again: comment and blank-led lines first, then the
// origin line, then the numbered lines, then the pass-through lines. Lines of any length and
// any number of lines are held whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/area_config.h"
#include "core/console.h"
#include "core/installation.h"
#include "core/preflight.h"
#include "core/step_plan.h"
#include "host/record_file.h"

namespace brdshufl {

enum class AreasLineClass { kBlankLed, kPassThrough, kComment, kNumbered };

// The class of a line, by its first character: a blank (or an empty line) is blank-led, "P" or
// "p" pass-through, ";" a comment, anything else a numbered line.
AreasLineClass ClassifyAreasLine(std::string_view line);

// A numbered line as read: the number text before its first blank (at position 2, 3 or 4), the
// number it converts to, and the rest of the line after the blanks that follow the number.
struct NumberedAreasLine {
  std::string OldNumber;
  int32_t Number = 0;
  std::string Remainder;
};

// Reads `line` as a numbered line; nullopt when its first blank is not at position 2, 3 or 4 or
// its number text does not convert.
std::optional<NumberedAreasLine> ParseNumberedLine(std::string_view line);

// What pass 1 makes of a line.
enum class AreasLineRole { kComment, kOrigin, kPassThrough, kNumbered };

// The role of each line of AREAS.BBS, the lines given in file order: comment, blank-led and
// empty lines are comments; the first other line is the system's origin line when it holds a
// "!" and does not read as a numbered line; every later line goes by its class.
class AreasLineRoles {
 public:
  AreasLineRole Next(std::string_view line);

 private:
  bool origin_possible_ = true;
};

struct AreasEntry {
  std::string OldNumber;
  int NewNumber = 0;     // the new board number, after pass 2
  std::string AreaName;  // the area's name in the old configuration, empty for none
  std::string Remainder;
};

struct AreasList {
  std::vector<std::string> CommentLines;  // comment, blank-led and empty lines, in file order
  std::optional<std::string> OriginLine;  // the system's origin line, when the file has one
  std::vector<AreasEntry> AreasEntries;   // numbered lines, in file order until sorted
  std::vector<std::string> PassLines;     // pass-through lines, in file order
};

// Pass 1. Reads AREAS.BBS, looking each number up in `old_config` (the old MSGCFG.DAT). When
// AREAS.BBS cannot be opened, asks the operator whether to go on without it: returns nullopt
// for yes, halts (exit code 0) for no or the end of the input (with kTell: says that the import
// will ask, and returns nullopt). A line with an unreadable number
// halts (exit code 0) after its report; a number that designates no record of `old_config`
// throws RunError (read past the end, 100). Nothing is written.
// What pass 1 does without AREAS.BBS: ask the operator, or (for a preview) say that the import
// will ask and go on as if the answer were yes.
enum class MissingAreasList { kAsk, kTell };
std::optional<AreasList> LoadAreasList(Console& console, const Installation& inst,
                                       host::RecordFile& old_config,
                                       MissingAreasList missing = MissingAreasList::kAsk);

// Sorts the entries by NewNumber, keeping the file order of equal ones.
void SortAreasEntries(std::vector<AreasEntry>& entries);

// Gives each entry the new number of its area in `config`, the rebuilt configuration: the board
// of the first record of that name, BoardCount + 1 for an empty name (the first blank slot),
// 0 for a name no record holds.
void NumberAreasEntries(std::vector<AreasEntry>& entries, const AreaNameTable& config);

// What pass 2 makes of the numbered lines of `list` with the rebuilt configuration `config`.
struct AreasListPlan {
  size_t Renumbered = 0;  // lines whose number changes
  size_t Kept = 0;        // lines that keep their number
};
AreasListPlan PlanAreasList(const AreasList& list, const AreaNameTable& config);

// The step's plan: AREAS.BBS, with room for each number to grow to three digits, and the preview's
// line of what PlanAreasList counts with the rebuilt records `new_config`.
StepPlan PlanAreasStep(const Installation& inst, const AreasList& list,
                       const std::vector<AreaConfigRecord>& new_config);

// Pass 2. Looks each entry's name up in `config`, the rebuilt MSGCFG.DAT as the import holds it
// in memory, sorts, and replaces AREAS.BBS whole. Throws RunError on failure; AREAS.BBS is then
// left as it was.
void RewriteAreasList(Console& console, const Installation& inst, AreasList& list,
                      const AreaNameTable& config);

// What pass 2 needs: AREAS.BBS opens for writing and its directory takes a new file.
void AddAreasListPreflight(Preflight& preflight, const Installation& inst);

}  // namespace brdshufl
