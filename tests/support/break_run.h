// Runs a program that waits for a key and breaks it with a signal once it has asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/e2e.h"

namespace brdshufl::e2e {

// Runs `program` with `args` in the environment and directory RunProgram would use, with
// standard input a pipe that stays open and empty, so that a read of a key waits. Once `prompt`
// has appeared on standard output (and a moment has passed for the program to start waiting),
// sends `signal_number` to it and collects the rest of its output and its exit code.
// `options.stdin_data` is not used. When the prompt does not appear, or the program does not end
// after the signal, within `options.timeout`, the program is killed and `timed_out` is set.
RunResult RunAndSignalAtPrompt(const std::string& program, const std::vector<std::string>& args,
                               const RunOptions& options, std::string_view prompt,
                               int signal_number);

}  // namespace brdshufl::e2e
