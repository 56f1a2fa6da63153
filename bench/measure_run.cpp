// Runs `sh -c COMMAND` with its output thrown away and prints what the
// system accounted to it and its children: "CPU-seconds peak-kB minor-faults".
// For the batch benchmark: /usr/bin/time gives CPU time only to the hundredth
// of a second, and a run started from a large process (a script language)
// would count that process's memory in the peak. Started with posix_spawn
// from this small program, the child's peak is its own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: measure_run COMMAND\n");
    return 2;
  }
  posix_spawn_file_actions_t output;
  posix_spawn_file_actions_init(&output);
  posix_spawn_file_actions_addopen(&output, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&output, 2, "/dev/null", O_WRONLY, 0);
  char sh[] = "sh", dashC[] = "-c";
  char* arguments[] = {sh, dashC, argv[1], nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/bin/sh", &output, nullptr, arguments, environ) != 0) {
    std::perror("measure_run: /bin/sh");
    return 1;
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("measure_run: wait4");
    return 1;
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  std::printf("%.4f %ld %ld\n", cpu, usage.ru_maxrss, usage.ru_minflt);
  return 0;
}
