/*
 * Prints a refusal's lines with the alert before or after them, then throws Halt, so callers never
 * regain control.
 */
#include "driver/refusal.h"

#include "host/run_end.h"

namespace brdshufl {

void Refuse(Console& console, BeepAt beep, std::initializer_list<std::string_view> lines,
            int code) {
  if (beep == BeepAt::kBefore) console.Beep();
  for (const std::string_view line : lines) console.WriteLine(line);
  if (beep == BeepAt::kAfter) console.Beep();
  throw Halt{code};
}

}  // namespace brdshufl
