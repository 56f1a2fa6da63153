#pragma once
// Work done in a forked child process, so that a test can weigh its memory,
// kill it part way, or survive it eating memory. The child ends with _exit:
// nothing of the test's own process (atexit, the leak check) runs in it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace zelvane {

// A field of /proc/<pid>/status in kilobytes ("VmRSS", "VmHWM"), or -1.
inline long statusKilobytes(const std::string& pid, const char* field) {
  std::FILE* status = std::fopen(("/proc/" + pid + "/status").c_str(), "r");
  if (!status) return -1;
  char line[256];
  long kilobytes = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') kilobytes = std::atol(line + length + 1);
  std::fclose(status);
  return kilobytes;
}

struct ChildEnd {
  bool exited = false;  // by _exit, not by a signal
  int status = 0;       // the exit code, or the signal that ended it
  std::string message;  // what the child wrote to the parent
};

// Runs `work` in a child; what it returns (a short message: the pipe is read
// once the child has ended) is sent to the parent. The parent
// kills the child once its resident size has grown by `killAboveKilobytes`
// (0: never), so that a regression fails the test instead of exhausting the
// machine; `poll` runs in the parent while the child lives, with its pid.
inline ChildEnd runInChild(const std::function<std::string()>& work, long killAboveKilobytes = 0,
                           const std::function<void(pid_t)>& poll = {}) {
  int channel[2];
  if (::pipe(channel) != 0) return {false, -1, "no pipe"};
  const pid_t pid = ::fork();
  if (pid < 0) return {false, -1, "no fork"};
  if (pid == 0) {
    ::close(channel[0]);
    const std::string message = work();
    std::size_t written = 0;
    while (written < message.size()) {
      const ssize_t n = ::write(channel[1], message.data() + written, message.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  const std::string self = std::to_string(pid);
  const long startKilobytes = statusKilobytes(self, "VmRSS");
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (poll) poll(pid);
    if (killAboveKilobytes > 0 && statusKilobytes(self, "VmRSS") - startKilobytes > killAboveKilobytes)
      ::kill(pid, SIGKILL);
    ::usleep(2000);
  }
  ChildEnd end;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) end.message.append(buffer, buffer + n);
  ::close(channel[0]);
  end.exited = WIFEXITED(status);
  end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return end;
}

}  // namespace zelvane
