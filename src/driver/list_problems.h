// The problems of an edited MSGCFG.IDX, gathered over the whole list, so that one refusal names
// every one of them and the sysop corrects the list in one go.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/console.h"

namespace brdshufl {

class ListProblems {
 public:
  // The most problems shown; the rest are counted in one line.
  static constexpr size_t kShown = 20;

  // Each Add... records one problem of the list.
  // Line `line` names `name`, which no area of the snapshot has; `note`, when not empty, is a
  // line that explains it further.
  void AddNotFound(const std::string& name, int line, std::string note = {});
  // `name` is on line `first_line` and again on line `line`.
  void AddListedTwice(const std::string& name, int first_line, int line);
  // Line `line` names no area.
  void AddEmptyLine(int line);
  // Line `line` names an area after the 200 that fit.
  void AddOneTooMany(int line);
  // No line names the area `name` of board `board`.
  void AddLeftOut(const std::string& name, int board);

  bool empty() const { return in_lines_.empty() && left_out_.empty(); }

  // Shows the problems of the lines in their order, then the areas left out under their
  // heading, kShown at most, then "And N More" for the others, then why a name is not found
  // when one is not.
  void Show(Console& console) const;

 private:
  struct Problem {
    std::string Name;  // the area, shown quoted; empty for a problem of a line alone
    bool Quoted = false;
    std::string Text;
    std::string Note;  // a line after it, not counted
  };
  void ShowProblem(Console& console, const Problem& problem) const;

  std::vector<Problem> in_lines_;
  std::vector<Problem> left_out_;
  bool name_not_found_ = false;
};

}  // namespace brdshufl
