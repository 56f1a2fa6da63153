// Runs `sh -c COMMAND` with its output thrown away and prints what the
// system accounted to it and its children, and how it ended: "CPU-seconds
// peak-kB minor-faults tree-peak-kB exit-status" (128 + the signal when one
// ended it). For the batch benchmark: /usr/bin/time gives CPU time only
// to the hundredth of a second, and a run started from a large process (a
// script language) would count that process's memory in the peak. Started
// with posix_spawn from this small program, the child's peak is its own.
//
// peak-kB is the system's (wait4's ru_maxrss): the largest of the processes,
// never two together, so a run that decodes in a child process of its own
// shows the larger of the two. tree-peak-kB is the most the whole tree held
// at once: the proportional set sizes (Pss) of the command and every process
// under it, summed, looked at every 2 ms; pages two of them share count once.
// Memory no process maps (a memfd passed between them, not mapped yet) is
// not seen.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

extern char** environ;

namespace {

// The parent of process `pid`, or -1 when it is gone.
int parentOf(int pid) {
  char path[64], stat[512];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  std::FILE* file = std::fopen(path, "r");
  if (!file) return -1;
  const std::size_t read = std::fread(stat, 1, sizeof stat - 1, file);
  std::fclose(file);
  stat[read] = '\0';
  const char* afterName = std::strrchr(stat, ')');  // the name may hold spaces and parentheses
  int parent = -1;
  if (!afterName || std::sscanf(afterName + 1, " %*c %d", &parent) != 1) return -1;
  return parent;
}

// Adds the processes under those of `tree` to it.
void findDescendants(std::set<int>& tree) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  for (bool grew = true; grew;) {
    grew = false;
    ::rewinddir(proc);
    while (const dirent* entry = ::readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      if (pid > 0 && !tree.count(pid) && tree.count(parentOf(pid))) grew = tree.insert(pid).second;
    }
  }
  ::closedir(proc);
}

// The Pss of process `pid` in kB, 0 when it is gone.
long pssOf(int pid) {
  char path[64], line[256];
  std::snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  std::FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  long kilobytes = 0;
  while (std::fgets(line, sizeof line, file))
    if (std::sscanf(line, "Pss: %ld", &kilobytes) == 1) break;
  std::fclose(file);
  return kilobytes;
}

}  // namespace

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
  std::set<int> tree{child};
  long treePeak = 0;
  for (int look = 0;; ++look) {
    const pid_t ended = wait4(child, &status, WNOHANG, &usage);
    if (ended == child) break;
    if (ended != 0) {
      std::perror("measure_run: wait4");
      return 1;
    }
    if (look % 5 == 0) findDescendants(tree);  // a new process is found within 10 ms
    long sum = 0;
    for (const int pid : tree) sum += pssOf(pid);
    if (sum > treePeak) treePeak = sum;
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.4f %ld %ld %ld %d\n", cpu, usage.ru_maxrss, usage.ru_minflt, treePeak, exitStatus);
  return 0;
}
