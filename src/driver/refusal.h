// The end of a refusal: its lines and the alert, then a stop that has changed nothing.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/console.h"
#include "core/exit_codes.h"

namespace brdshufl {

// Whether the alert sounds before a refusal's lines or after them.
enum class BeepAt { kBefore, kAfter };

// Shows `lines`, sounding the alert where `beep` says, and stops the run (Halt with `code`).
[[noreturn]] void Refuse(Console& console, BeepAt beep,
                         std::initializer_list<std::string_view> lines, int code = kExitNormal);

}  // namespace brdshufl
