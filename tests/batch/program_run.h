#pragma once
// The real program started as a script would start it, without a display:
// its exit status and what it wrote on standard output and error.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zelvane::testing_support {

struct ProgramRun {
  int exitStatus = -1;  // -1 when it did not exit by itself
  int signal = 0;       // the signal that ended it, if one did
  std::string out;
  std::string err;
  // What the system accounted to it and the children it waited for: their
  // processor time, and the most memory one of them held (wait4's).
  double cpuSeconds = 0;
  long peakKilobytes = 0;
};

// Runs the program to its end with standard input from /dev/null and the
// outputs into files of `scratch` (a folder); DISPLAY and WAYLAND_DISPLAY
// are removed from its environment.
// `environment` ("NAME=value") is added to what it inherits.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                      const std::vector<std::string>& environment = {});

// A terminal's width: `columns` from the start (0: the terminal does not
// say), then `resizedTo` once the program has drawn its first progress line
// with a bar and the "\r" after it, with SIGWINCH sent as a terminal sends it
// (0: never resized).
struct TerminalWidth {
  int columns = 0;
  int resizedTo = 0;
  // Ctrl+C typed on the terminal at that point too: the terminal is then the program's controlling terminal, which
  // echoes "^C" where its cursor is and sends SIGINT, as a shell's job gets it.
  bool typeCtrlC = false;
};

// As runProgram, with standard error on a terminal (a pseudo-terminal whose
// output is read into `err`). `resizedAt`: how much of `err` had been read
// when the terminal was resized.
ProgramRun runProgramOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                const std::string& scratch, TerminalWidth width = {}, std::size_t* resizedAt = nullptr);

// Started and left running: its pid, or -1. Outputs as runProgram's.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                   const std::vector<std::string>& environment = {});
// Waits for a started program and collects its outputs.
ProgramRun finishProgram(pid_t pid, const std::string& scratch);

}  // namespace zelvane::testing_support
