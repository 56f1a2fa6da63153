// The window's command line: the file to open, --help and --version, Qt's
// options kept for Qt, and the mistakes that stop the start.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvane {
namespace {

// Puts the program name in front as argv[0], so the cases list only the user's arguments. The
// vector's data serves as argv.
CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "zelvane");
  return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLineTest, EachLineGivesItsActionFileAndQtArguments) {
  struct Case {
    std::vector<const char*> arguments;
    StartAction action;
    const char* file;  // nullptr for none
    // Indexes into argv, with 0 the program name, of the arguments passed on to Qt. For -platform
    // offscreen photo.jpg this is {0, 1, 2}, and photo.jpg at index 3 is the file. Help and
    // Version pass nothing on.
    std::vector<int> forQt;
  };
  // An attached value such as --style=fusion takes one index. "--" is not passed on: in the long
  // case, "--" at index 5 and the file at 6 are both left out.
  const Case cases[] = {
      {{}, StartAction::Window, nullptr, {0}},
      {{"photo.jpg"}, StartAction::Window, "photo.jpg", {0}},
      {{"/home/me/My Photos/a b.png"}, StartAction::Window, "/home/me/My Photos/a b.png", {0}},
      {{"-"}, StartAction::Window, "-", {0}},  // a lone dash is a name
      {{"-platform", "offscreen", "photo.jpg"}, StartAction::Window, "photo.jpg", {0, 1, 2}},
      {{"photo.jpg", "-display", ":1"}, StartAction::Window, "photo.jpg", {0, 2, 3}},
      {{"--style", "fusion"}, StartAction::Window, nullptr, {0, 1, 2}},
      {{"--style=fusion", "x.bmp"}, StartAction::Window, "x.bmp", {0, 1}},
      {{"-style=fusion"}, StartAction::Window, nullptr, {0, 1}},
      {{"-reverse", "-sync"}, StartAction::Window, nullptr, {0, 1, 2}},
      {{"-platform", "xcb", "-display", ":0", "--", "-odd name.jpg"},
       StartAction::Window,
       "-odd name.jpg",
       {0, 1, 2, 3, 4}},
      // --help and --version answer wherever they stand, whatever else is
      // given (the rest of the line is not read), as GNU tools do.
      {{"--help"}, StartAction::Help, nullptr, {}},
      {{"-h"}, StartAction::Help, nullptr, {}},
      {{"photo.jpg", "--help"}, StartAction::Help, nullptr, {}},
      {{"--version"}, StartAction::Version, nullptr, {}},
      {{"-platform", "offscreen", "--version"}, StartAction::Version, nullptr, {}},
      {{"--keep", "red", "--version"}, StartAction::Version, nullptr, {}},
      {{"--bogus", "--help"}, StartAction::Help, nullptr, {}},
      {{"a.jpg", "b.jpg", "--version", "--help"}, StartAction::Version, nullptr, {}},
      {{"-platform", "--help"}, StartAction::Help, nullptr, {}},
      {{"--", "--help"}, StartAction::Window, "--help", {0}},  // after "--", a file's name
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(argument) + " ";
    SCOPED_TRACE(shown);
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.action, c.action);
    // Presence and text are checked separately, so a missing file and a wrong file name fail
    // differently.
    EXPECT_EQ(line.file.has_value(), c.file != nullptr);
    if (line.file && c.file) {
      EXPECT_EQ(*line.file, c.file);
    }
    EXPECT_EQ(line.forQt, c.forQt);
    // A line that parses leaves mistake empty.
    EXPECT_EQ(line.mistake, "");
  }
}

// Each bad line gives StartAction::Mistake and a message quoting the offending argument. A value
// attached to -reverse, which takes none, makes the argument unknown.
TEST(CommandLineTest, MistakesSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> arguments;
    const char* mistake;
  };
  const Case cases[] = {
      {{"--keep"}, "unknown option '--keep'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--reverse=yes"}, "unknown option '--reverse=yes'"},
      {{"-platform"}, "option '-platform' needs a value"},
      {{"a.jpg", "b.jpg"}, "more than one FILE given ('a.jpg' and 'b.jpg')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mistake);
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.action, StartAction::Mistake);
    EXPECT_EQ(line.mistake, c.mistake);
  }
}

TEST(CommandLineTest, HelpDescribesTheWindowStartAndTheOptions) {
  const std::string help = helpText();
  // rfind with position 0 succeeds only when the text starts with the usage line.
  EXPECT_EQ(help.rfind("Usage: zelvane [QT-OPTION]... [FILE]\n", 0), 0u);
  for (const char* part :
       {"zelvane FILE", "--help", "--version", "-platform", "-display", "--style", "PNG", "HEIC", "AVIF"}) {
    SCOPED_TRACE(part);
    EXPECT_NE(help.find(part), std::string::npos);
  }
  // The text must end in a newline and never contain two blank lines in a row.
  EXPECT_EQ(help.back(), '\n');
  EXPECT_EQ(help.find("\n\n\n"), std::string::npos);
}

TEST(CommandLineTest, VersionIsTheProgramsNameAndVersion) { EXPECT_EQ(versionText(), "zelvane 0.1\n"); }

}  // namespace
}  // namespace zelvane
