/*
 * Gathers the problems of an edited list into two groups, those tied to a line and those of areas
 * left out, and prints them together later. The Add methods only append, so each group keeps the
 * order in which its problems were reported. Show walks both groups with one shared count, and
 * ShowProblem prints a single entry.
 */
#include "driver/list_problems.h"

#include <string>

namespace brdshufl {

void ListProblems::AddNotFound(const std::string& name, int line, std::string note) {
  in_lines_.push_back({name, true,
                       " Not Found In MSGCFG.DAT, Line " + std::to_string(line) + " Of MSGCFG.IDX",
                       std::move(note)});
  // Stays set from here on, so Show gives its closing hint even when this entry falls past the
  // shown limit.
  name_not_found_ = true;
}

void ListProblems::AddListedTwice(const std::string& name, int first_line, int line) {
  in_lines_.push_back({name,
                       true,
                       " Is Listed Twice In MSGCFG.IDX, On Lines " + std::to_string(first_line) +
                           " And " + std::to_string(line),
                       {}});
}

void ListProblems::AddEmptyLine(int line) {
  in_lines_.push_back({{}, false, "Line " + std::to_string(line) + " Of MSGCFG.IDX Is Empty", {}});
}

void ListProblems::AddOneTooMany(int line) {
  in_lines_.push_back(
      {{},
       false,
       "Line " + std::to_string(line) + " Of MSGCFG.IDX Names One Area More Than The 200 That Fit",
       {}});
}

void ListProblems::AddLeftOut(const std::string& name, int board) {
  left_out_.push_back({name, true, " Of Board " + std::to_string(board) + " Is Not Listed", {}});
}

void ListProblems::ShowProblem(Console& console, const Problem& problem) const {
  if (problem.Quoted) {
    console.WriteAreaReport(problem.Name, problem.Text);
  } else {
    console.SetColour(kTitleColour);
    console.WriteLine(problem.Text);
  }
  if (!problem.Note.empty()) {
    console.SetColour(kNormalColour);
    console.WriteLine(problem.Note);
  }
}

void ListProblems::Show(Console& console) const {
  size_t shown = 0;
  for (const Problem& problem : in_lines_) {
    if (shown == kShown) break;
    ShowProblem(console, problem);
    ++shown;
  }
  // The count carries on from the first loop: after 18 line problems, 2 of 5 left-out areas are
  // shown and the rest become "And 3 More". After 20, neither these areas nor their heading
  // appear.
  for (size_t i = 0; i < left_out_.size() && shown < kShown; ++i, ++shown) {
    // The program's own wording and letter case, kept as its screen has always shown it.
    if (i == 0) {
      console.SetColour(kTitleColour);
      console.WriteLine("There Is An Area missing From MSGCFG.IDX");
    }
    ShowProblem(console, left_out_[i]);
  }
  const size_t total = in_lines_.size() + left_out_.size();
  // A note shown last leaves the normal colour set, so the title colour is chosen again.
  console.SetColour(kTitleColour);
  if (total > shown) console.WriteLine("And " + std::to_string(total - shown) + " More");
  console.SetColour(kNormalColour);
  if (name_not_found_) {
    console.WriteLine("Probable Cause Is Area Name Change While Editing MSGCFG.IDX");
  }
}

}  // namespace brdshufl
