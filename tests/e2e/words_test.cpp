// What the program says it does, everywhere a first-time reader meets it: the
// ticked classes keep their color and the rest turns gray. Each place says it
// in its own form (a summary starts with a verb, a description with the
// program's name); a place that says the opposite, or no longer says it, fails.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace zelvane {
namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Blanks and line ends as single blanks, and roff's "\-" as the "-" a reader
// sees.
std::string plain(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// The text between the first `begin` and the next `end` after it; "" when
// either is missing.
std::string between(const std::string& text, const std::string& begin, const std::string& end) {
  const std::size_t start = text.find(begin);
  if (start == std::string::npos) return "";
  const std::size_t from = start + begin.size();
  const std::size_t stop = text.find(end, from);
  if (stop == std::string::npos) return "";
  return text.substr(from, stop - from);
}

// `zelvane --help`, as a user reads it.
std::string helpOutput() {
  FILE* pipe = ::popen(ZELVANE_BINARY " --help", "r");
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

struct Place {
  const char* name;
  // The part of the file (or output) the reader sees first.
  std::string (*part)();
  const char* sentence;
};

std::string source(const char* path) { return readText(std::string(ZELVANE_SOURCE_DIR) + "/" + path); }

const Place kPlaces[] = {
    {"README, first lines", [] { return between(source("README.md"), "# Zelvane\n", "\n## "); },
     "Zelvane keeps the hue classes you tick in color and turns the rest gray."},
    {"--help, first paragraph", [] { return between(helpOutput(), "Usage:", "\n\n"); },
     "Zelvane keeps the hue classes you tick in color and turns the rest gray"},
    {"man page, NAME", [] { return between(source("data/zelvane.1"), ".SH NAME\n", "\n.SH "); },
     "zelvane - keep the hue classes you tick in color, turn the rest gray"},
    {"man page, DESCRIPTION", [] { return between(source("data/zelvane.1"), ".SH DESCRIPTION\n", "\n.PP"); },
     "Zelvane keeps the hue classes you tick in color and turns the rest gray."},
    {"desktop entry, Comment",
     [] { return between(source("data/io.github.zelvane.zelvane.desktop"), "\nComment=", "\n"); },
     "Keep the hue classes you tick in color and turn the rest gray"},
    {"metainfo, summary",
     [] { return between(source("data/io.github.zelvane.zelvane.metainfo.xml"), "<summary>", "</summary>"); },
     "Keep the hue classes you tick in color, turn the rest gray"},
    {"metainfo, description",
     [] { return between(source("data/io.github.zelvane.zelvane.metainfo.xml"), "<description>", "</p>"); },
     "Zelvane keeps the hue classes you tick in color and turns the rest gray."},
    {"package, summary", [] { return between(source("CMakeLists.txt"), "CPACK_PACKAGE_DESCRIPTION_SUMMARY \"", "\""); },
     "keep the hue classes you tick in color, turn the rest gray"},
    {"package, description", [] { return between(source("CMakeLists.txt"), "CPACK_PACKAGE_DESCRIPTION \"", "\""); },
     "Zelvane keeps the hue classes you tick in color and turns the rest gray."},
};

TEST(Words, EveryPlaceSaysTheClassesYouTickKeepTheirColor) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    const std::string part = plain(place.part());
    ASSERT_FALSE(part.empty()) << "the part was not found";
    EXPECT_NE(part.find(place.sentence), std::string::npos) << "it reads: " << part;
    // The words that had it backwards: the chosen classes turning gray.
    for (const char* backwards : {"chosen hue classes", "chosen classes", "turn chosen", "turns chosen"}) {
      EXPECT_EQ(part.find(backwards), std::string::npos) << "it reads: " << part;
    }
  }
}

}  // namespace
}  // namespace zelvane
