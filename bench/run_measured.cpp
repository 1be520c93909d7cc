// brdshufl_bench_run: runs one program and reports its exit code, wall time, peak resident
// memory and processor time, for the benchmark harness.
//
//   brdshufl_bench_run REPORT PROGRAM [ARGUMENT...]
//
// The program inherits the current directory, the environment and the standard streams. When it
// has ended, REPORT receives one line: "EXIT SECONDS MAXRSS_KIB CPU_SECONDS", CPU_SECONDS being
// its user and system time together. The peak resident memory the kernel gives for a child
// counts the image of the process that forked it until the exec; this launcher is small, so that
// a harness written in a larger language does not inflate the figure.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPORT PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 2;
  }
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "%s: fork: %s\n", argv[0], std::strerror(errno));
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[2], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "%s: wait4: %s\n", argv[0], std::strerror(errno));
      return 2;
    }
  }
  const double seconds = Now() - start;
  std::fprintf(report, "%d %.9f %ld %.6f\n", ExitCode(status), seconds, usage.ru_maxrss,
               Seconds(usage.ru_utime) + Seconds(usage.ru_stime));
  return std::fclose(report) == 0 ? 0 : 2;
}
