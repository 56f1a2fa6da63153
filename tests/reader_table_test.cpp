// The table of readers: each format known by its first bytes alone, and every
// place outside the code that names formats (the desktop entry, the metainfo,
// the manual page, --help, the open dialog) naming the table's.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "batch/batch_command.h"
#include "formats/readers.h"

namespace zelvane {
namespace {

// Reads a file of the source tree whole. A file that cannot be opened gives an empty text, which
// the tests then see as naming nothing.
std::string fileText(const std::string& name) {
  std::ifstream in(std::string(ZELVANE_SOURCE_DIR) + "/" + name);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Each row's mediaTypes is a blank-separated list. The set collects them, so a type named by two
// rows counts once and order does not matter.
std::set<std::string> tableMediaTypes() {
  std::set<std::string> all;
  for (const ReaderRow& row : readerTable()) {
    std::istringstream words(row.mediaTypes);
    for (std::string type; words >> type;) all.insert(type);
  }
  return all;
}

// Every text between `open` and the next `close`.
std::set<std::string> allBetween(const std::string& text, const std::string& open, const std::string& close) {
  // Each search starts just past the last opening marker found. An opening marker with no closing
  // marker after it ends the search. For example, "<x>b</x><x>c</x>" gives {b, c}.
  std::set<std::string> found;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const std::size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    found.insert(text.substr(at, end - at));
  }
  return found;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The reader is chosen from the head bytes only. Plain text, an empty input and an MP4, which
// shares its box layout with HEIC and AVIF and differs only in its brand, all give no reader.
TEST(ReaderTable, EachFormatIsKnownByItsFirstBytesAlone) {
  struct Case {
    const char* format;
    std::string head;
  };
  const Case cases[] = {
      {"BMP", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00", 16)},
      {"JPEG", "\xFF\xD8\xFF\xE0"},
      {"PNG", "\x89PNG\r\n\x1a\n"},
      {"GIF", "GIF89a"},
      {"GIF", "GIF87a"},
      {"WebP", std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16)},
      {"TIFF", std::string("II*\0", 4)},
      {"TIFF", std::string("MM\0*", 4)},
      {"HEIC", std::string("\0\0\0\x18"
                           "ftypheic",
                           12)},
      {"HEIC", std::string("\0\0\0\x18"
                           "ftypmif1",
                           12)},
      {"AVIF", std::string("\0\0\0\x18"
                           "ftypavif",
                           12)},
      {nullptr, "hello, world"},
      {nullptr, std::string("\0\0\0\x18"
                            "ftypisom",
                            12)},  // an MP4 video
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format ? c.format : "no picture");
    const ReaderRow* row = Readers::taker(bytesOf(c.head));
    if (!c.format) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, c.format);
  }
}

TEST(ReaderTable, EachRowSaysWhereItsReaderIs) {
  for (const ReaderRow& row : readerTable()) {
    SCOPED_TRACE(row.name);
    // A built-in reader carries its decode function. A module's reader has an entry point instead
    // and no decode function.
    if (row.module.builtIn()) {
      EXPECT_NE(row.decode, nullptr) << "a reader built in decodes itself";
    } else {
      EXPECT_NE(row.module.entryPoint, nullptr);
      EXPECT_EQ(row.decode, nullptr) << "a module's reader decodes in the module";
    }
    // A contained reader is weighed before its child is asked, so its
    // header must be read somewhere.
    if (row.containment == Containment::Contained) {
      EXPECT_TRUE(row.header || !row.module.builtIn());
    }
  }
}

TEST(ReaderTable, TheDesktopEntryAndTheMetainfoOfferTheTablesMediaTypes) {
  const std::string entry = fileText("data/io.github.zelvane.zelvane.desktop");
  // The leading newline matches only a line that starts with the key, and exactly one such line
  // must exist.
  const std::set<std::string> lines = allBetween(entry, "\nMimeType=", "\n");
  ASSERT_EQ(lines.size(), 1u);
  std::set<std::string> offered;
  std::istringstream types(*lines.begin());
  // Entries are split at ';'. The trailing ';' a desktop entry ends with leaves an empty piece,
  // which is skipped.
  for (std::string type; std::getline(types, type, ';');)
    if (!type.empty()) offered.insert(type);
  EXPECT_EQ(offered, tableMediaTypes());

  const std::string metainfo = fileText("data/io.github.zelvane.zelvane.metainfo.xml");
  // Compared as sets, so the order of the metainfo's entries does not matter.
  EXPECT_EQ(allBetween(metainfo, "<mediatype>", "</mediatype>"), tableMediaTypes());
}

TEST(ReaderTable, TheManualPageAndHelpNameEveryFormat) {
  const std::string manual = fileText("data/zelvane.1");
  const std::string::size_type reads = manual.find("Zelvane reads ");
  ASSERT_NE(reads, std::string::npos);
  // The paragraph runs from "Zelvane reads " to the next line starting with a roff request. If
  // there is no such line, it takes the rest of the page.
  const std::string paragraph = manual.substr(reads, manual.find("\n.", reads) - reads);
  // The main and batch help are joined, so a name in either one counts.
  const std::string help = helpText() + batchHelp();
  for (const ReaderRow& row : readerTable()) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(paragraph.find(row.name), std::string::npos) << paragraph;
    EXPECT_NE(help.find(row.name), std::string::npos) << help;
  }
}

}  // namespace
}  // namespace zelvane
