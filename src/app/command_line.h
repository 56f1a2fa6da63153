#pragma once
// The program's command line for the window: `zelvane [FILE]`, with --help,
// --version and Qt's own options. Read without Qt and without a display, so
// --help and --version work anywhere.
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

enum class StartAction { Window, Help, Version, Mistake };

struct CommandLine {
  StartAction action = StartAction::Window;
  // The picture the window opens at start, as given (relative or absolute).
  std::optional<std::string> file;
  // The positions in argv of the arguments Qt gets: argv[0] and Qt's own
  // options with their values, in their order.
  std::vector<int> forQt;
  // For Mistake: what is wrong, one line without the program's name.
  std::string mistake;
};

// Reads argv[1..argc-1]. Qt's options (-platform NAME, -display NAME,
// --style=NAME, -reverse, ...) are kept for Qt in either spelling (-x or --x,
// with the value after a blank or an '='); "--" ends the options.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The window's part of --help: the usage of every mode, then the window's
// paragraphs, each one entry of a table in command_line.cpp. A mode whose
// code lies above this layer (the batch) adds its usage line to that table
// and prints its own paragraph after this text (main.cpp).
std::string helpText();
// What --version prints: "zelvane 0.1" and a newline.
std::string versionText();

}  // namespace zelvane
