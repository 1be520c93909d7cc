#include "support/break_run.h"

#include <signal.h>

#include <chrono>
#include <thread>

namespace brdshufl::e2e {

RunResult RunAndSignalAtPrompt(const std::string& program, const std::vector<std::string>& args,
                               const RunOptions& options, std::string_view prompt,
                               int signal_number) {
  RunOptions run = options;
  run.stdin_data.clear();
  bool signalled = false;
  run.on_output = [&](pid_t pid, const std::string& out) {
    if (signalled || out.find(prompt) == std::string::npos) return;
    // The question is flushed just before the key is read: give the program the moment it
    // needs to reach the read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, signal_number);
    signalled = true;
  };
  RunResult result = RunProgram(program, args, run);
  if (!signalled) result.timed_out = true;
  return result;
}

}  // namespace brdshufl::e2e
