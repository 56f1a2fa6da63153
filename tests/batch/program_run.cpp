/*
 * Starts the program under test with posix_spawn, without DISPLAY or WAYLAND_DISPLAY, standard
 * input from /dev/null and standard output into the scratch folder's "stdout" file, then waits for
 * it and reads what it wrote. Standard error goes to the scratch folder's "stderr" file, or to a
 * pseudo-terminal in runProgramOnTerminal, which reads the terminal while the program runs and can
 * resize it or type Ctrl+C once a progress bar is drawn. startProgram and finishProgram split
 * runProgram so a test can act on the process between them; both must be given the same scratch
 * folder.
 */
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zelvane::testing_support {
namespace {

std::vector<std::string> environmentWithoutDisplay() {
  std::vector<std::string> kept;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // Only the prefix is tested, so a name such as DISPLAY_X is kept.
    if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    kept.push_back(text);
  }
  return kept;
}

// The pointers point into `texts`, so it must outlive them and must not grow or shrink while they
// are used; the null at the end closes the list as execve expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// `errFd` >= 0: standard error goes there instead of the scratch file.
// `controllingTerminal` (a terminal's path): standard error opens it in a
// session of the program's own, whose controlling terminal it becomes.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& scratch, int errFd,
            const std::vector<std::string>& environment = {}, const std::string& controllingTerminal = "") {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = environmentWithoutDisplay();
  // The added entries come after the inherited ones, so a name already inherited appears twice.
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> argvPointers = pointersTo(argv);
  std::vector<char*> envPointers = pointersTo(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Truncated on every start, so runs that share a scratch folder each see only the last start's
  // output.
  posix_spawn_file_actions_addopen(&actions, 1, (scratch + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (!controllingTerminal.empty()) {
    // The new session is made before the files are opened: the terminal
    // opened first by its leader becomes its controlling terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, 2, controllingTerminal.c_str(), O_RDWR, 0);
  } else if (errFd >= 0) {
    // The parent keeps its own `errFd`; closing it is the caller's job.
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, (scratch + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t pid = -1;
  // posix_spawn does no PATH search, so `program` must be a path to the file.
  if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argvPointers.data(), envPointers.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void setStatus(ProgramRun& run, int status) {
  // A run ended by a signal keeps exitStatus at -1, and one that exited keeps signal at 0.
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
}

}  // namespace

pid_t startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                   const std::vector<std::string>& environment) {
  return spawn(program, args, scratch, -1, environment);
}

ProgramRun finishProgram(pid_t pid, const std::string& scratch) {
  ProgramRun run;
  int status = 0;
  rusage usage{};
  // A failed spawn (pid -1) is not waited for, but the files are still read, holding whatever the
  // folder's last run left or nothing.
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    setStatus(run, status);
    // For example 1 s 200000 µs of user time and 0 s 300000 µs of system time give 1.5; the
    // microsecond sum may pass a million, since it is divided rather than carried.
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKilobytes = usage.ru_maxrss;
  }
  run.out = readText(scratch + "/stdout");
  run.err = readText(scratch + "/stderr");
  return run;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                      const std::vector<std::string>& environment) {
  return finishProgram(startProgram(program, args, scratch, environment), scratch);
}

ProgramRun runProgramOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                const std::string& scratch, TerminalWidth width, std::size_t* resizedAt) {
  ProgramRun run;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // On failure the run comes back with exitStatus -1, signal 0 and empty outputs.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(width.columns);
  // With 0 columns the size is never set, so the program finds whatever the new terminal reports.
  if (width.columns > 0) ::ioctl(master, TIOCSWINSZ, &size);
  const std::string terminalPath = ::ptsname(master);
  // O_NOCTTY here and on the master keeps the test process from taking the terminal as its own
  // controlling terminal.
  const int terminal = ::open(terminalPath.c_str(), O_RDWR | O_NOCTTY);
  // With typeCtrlC the terminal's path wins over `terminal` in spawn; the parent closes its copy
  // so that only the program holds the terminal open and the master read ends with EIO after it
  // exits.
  const pid_t pid = spawn(program, args, scratch, terminal, {}, width.typeCtrlC ? terminalPath : "");
  ::close(terminal);
  // Read while it runs, so that a full terminal never holds it up.
  int status = 0;
  // A spawn that failed counts as exited, so the loop stops at the first poll with nothing to
  // read.
  bool exited = pid < 0;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        run.err.append(buffer, static_cast<std::size_t>(got));
        // Once a progress line with its bar has been drawn whole ("]  ",
        // then the "\r" that ends it).
        const std::size_t bar = run.err.find("]  ");
        // Both markers are searched in all of `err` so far, so a bar split across two reads is
        // still found.
        const bool drawn = bar != std::string::npos && run.err.find('\r', bar) != std::string::npos;
        // The program is no session leader of this terminal, so the signal
        // a terminal sends its foreground on a resize is sent here.
        if (width.resizedTo > 0 && !exited && drawn) {
          size.ws_col = static_cast<unsigned short>(width.resizedTo);
          ::ioctl(master, TIOCSWINSZ, &size);
          ::kill(pid, SIGWINCH);
          if (resizedAt) *resizedAt = run.err.size();
          // Cleared so the resize happens once.
          width.resizedTo = 0;
        }
        if (width.typeCtrlC && !exited && drawn) {
          const char interrupt = '\x03';
          [[maybe_unused]] const ssize_t typed = ::write(master, &interrupt, 1);
          width.typeCtrlC = false;
        }
        // While output keeps coming the exit is not checked, so everything is read before the loop
        // can end.
        continue;
      }
      if (exited) break;  // EIO: the terminal's last writer is gone
    } else if (exited) {
      break;
    }
    // WNOHANG keeps the loop polling the terminal; after the exit is seen the loop drains until a
    // read fails or a 50 ms poll finds nothing.
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      setStatus(run, status);
    }
  }
  ::close(master);
  run.out = readText(scratch + "/stdout");
  return run;
}

}  // namespace zelvane::testing_support
