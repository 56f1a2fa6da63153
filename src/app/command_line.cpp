/*
 * Splits argv for the window. --help and --version are looked for first, in a pass of their own,
 * and win over whatever else the line holds. Otherwise each argument is either the single FILE or
 * one of Qt's known options, and the positions of those options, of any separate values and of
 * argv[0] are gathered in forQt. An unknown option, a second FILE or a missing value turns the
 * whole result into a Mistake that carries one line of text. helpText joins the help paragraphs,
 * and versionText uses ZELVANE_VERSION.
 */
#include "app/command_line.h"

#include <cstring>
#include <string_view>

#ifndef ZELVANE_VERSION
// This default applies only when the build does not define the version.
#define ZELVANE_VERSION "0.1"
#endif

namespace zelvane {
namespace {

// Qt's command-line options (QGuiApplication, QApplication and the X11
// platform), by name without dashes, and whether each takes a value.
struct QtOption {
  const char* name;
  bool takesValue;
};

// Searched in order by qtOptionNamed; takesValue decides whether the next argument or an '=' part
// belongs to the option.
constexpr QtOption kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowtitle", true},
    {"qwindowicon", true},     {"geometry", true},
    {"title", true},           {"icon", true},
    {"display", true},         {"name", true},
    {"style", true},           {"stylesheet", true},
    {"session", true},         {"qmljsdebugger", true},
    {"reverse", false},        {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},           {"testability", false},
};

// The paragraphs of --help, in order.
constexpr const char* kHelpParagraphs[] = {
    "Usage: zelvane [QT-OPTION]... [FILE]\n"
    "       zelvane --keep LIST [OPTION]... --out DIR FILE...\n"
    "Zelvane keeps the hue classes you tick in color and turns the rest gray, and\n"
    "saves the picture as JPEG.\n",

    "The window:\n"
    "  zelvane              starts the window with no picture\n"
    "  zelvane FILE         starts the window and opens FILE in it, as if it had\n"
    "                       been chosen with the \"...\" button; FILE may be BMP,\n"
    "                       JPEG, PNG, GIF (its first frame), WebP, TIFF, HEIC,\n"
    "                       HEIF, AVIF or JPEG XL\n",

    "Options:\n"
    "  --help               print this help and exit\n"
    "  --version            print the version and exit\n"
    "  --                   take every later argument as a FILE\n",

    "Qt's own options for the window, such as -platform NAME, -display DISPLAY or\n"
    "--style STYLE, are handed to Qt.\n",
};

const QtOption* qtOptionNamed(std::string_view name) {
  for (const QtOption& option : kQtOptions)
    if (name == option.name) return &option;
  return nullptr;
}

// Only action and mistake are set, so file and forQt stay empty.
CommandLine mistake(std::string what) {
  CommandLine line;
  line.action = StartAction::Mistake;
  line.mistake = std::move(what);
  return line;
}

// --help or --version anywhere before "--" answers, whatever else the line
// holds (as GNU tools do): the first of them, or Window when neither is given.
StartAction askedToPrint(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // After "--" every argument is a FILE, so a "--help" there is a file name.
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") return StartAction::Help;
    if (argument == "--version") return StartAction::Version;
  }
  return StartAction::Window;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  line.action = askedToPrint(argc, argv);
  if (line.action != StartAction::Window) return line;
  // argv[0] goes first so that Qt gets the program name; with argc 0 forQt stays empty.
  if (argc > 0) line.forQt.push_back(0);
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A lone "-" counts as a FILE because an option needs more than one character; after "--",
    // even "-x" is a FILE.
    const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!isOption) {
      if (line.file)
        return mistake("more than one FILE given ('" + *line.file + "' and '" + std::string(argument) + "')");
      line.file = std::string(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // -name, --name, -name=value or --name=value.
    std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
    const std::size_t equals = name.find('=');
    const bool valueAttached = equals != std::string_view::npos;
    if (valueAttached) name = name.substr(0, equals);
    const QtOption* option = qtOptionNamed(name);
    // "-reverse=1" is rejected because reverse takes no value.
    if (!option || (valueAttached && !option->takesValue))
      return mistake("unknown option '" + std::string(argument) + "'");
    line.forQt.push_back(i);
    if (option->takesValue && !valueAttached) {
      // "-platform xcb" records both positions, and the increment stops "xcb" from being read as
      // the FILE; "-platform" as the last argument is a Mistake.
      if (i + 1 >= argc) return mistake("option '" + std::string(argument) + "' needs a value");
      line.forQt.push_back(++i);
    }
  }
  return line;
}

std::string helpText() {
  std::string text;
  for (const char* paragraph : kHelpParagraphs) {
    // Each paragraph ends in '\n', so the added one leaves a blank line between paragraphs.
    if (!text.empty()) text += '\n';
    text += paragraph;
  }
  return text;
}

std::string versionText() { return std::string("zelvane ") + ZELVANE_VERSION + "\n"; }

}  // namespace zelvane
