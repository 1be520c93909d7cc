#include "support/break_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace brdshufl::e2e {
namespace {

pid_t Start(const std::string& program, const std::vector<std::string>& args,
            const RunOptions& options, int in[2], int out[2], int err[2]) {
  std::vector<std::string> env_strings = ChildEnvironment(options.env, options.unset);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::dup2(in[0], 0);
  ::dup2(out[1], 1);
  ::dup2(err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  ::execve(program.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

}  // namespace

RunResult RunAndSignalAtPrompt(const std::string& program, const std::vector<std::string>& args,
                               const RunOptions& options, std::string_view prompt,
                               int signal_number) {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t pid = Start(program, args, options, in, out, err);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
  ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  bool signalled = false;
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    if (!signalled && result.out.find(prompt) != std::string::npos) {
      // The question is flushed just before the key is read: give the program the moment it
      // needs to reach the read.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::kill(pid, signal_number);
      signalled = true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out[0], POLLIN, 0});
    if (err_open) fds.push_back({err[0], POLLIN, 0});
    if (::poll(fds.data(), fds.size(), static_cast<int>(std::min<long>(left.count(), 200))) < 0 &&
        errno != EINTR) {
      break;
    }
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      if (n > 0) {
        (p.fd == out[0] ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        (p.fd == out[0] ? out_open : err_open) = false;
      }
    }
  }
  if (!signalled) result.timed_out = true;
  ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace brdshufl::e2e
