#pragma once
// Running a command as a child process for the benchmarks that time other
// programs: wall clock and CPU (user + system) seconds.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace Bench {

inline double CpuSeconds(const struct rusage &ru) {
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs a command with its standard output thrown away; returns wall and CPU
// seconds, and when asked the child's peak resident size in KB (a spawned
// child shares none of this process's pages); ends the benchmark when the
// command fails.
inline void RunChild(std::vector<std::string> args, double &wall, double &cpu,
                     long *peakKB = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu = CpuSeconds(ru);
  if (peakKB)
    *peakKB = ru.ru_maxrss;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
}

// The least wall time of `runs` runs of the command.
inline double BestWall(const std::vector<std::string> &args, int runs) {
  double least = 0;
  for (int i = 0; i < runs; ++i) {
    double wall = 0, cpu = 0;
    RunChild(args, wall, cpu);
    if (i == 0 || wall < least)
      least = wall;
  }
  return least;
}

} // namespace Bench
