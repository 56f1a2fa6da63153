// File names as the batch's lines and the window's messages show them: as
// they are when printable, quoted as bash's $'...' otherwise, so that no
// name forges a line or reaches the terminal as a command.
#include "core/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvane {
namespace {

struct NameCase {
  const char* what;
  std::string name;
  std::string shown;
};

TEST(ShownName, QuotesOnlyNamesThatAreNotPrintableUtf8) {
  const NameCase cases[] = {
      {"plain", "in/photo.jpg", "in/photo.jpg"},
      {"blanks, quotes and dashes stay", "my 'best' -photo.jpg", "my 'best' -photo.jpg"},
      {"UTF-8 letters stay", "Fr\xC3\xBChling/\xE6\x98\xA5.jpg", "Fr\xC3\xBChling/\xE6\x98\xA5.jpg"},
      {"a four-byte character stays", "\xF0\x9F\x8C\xB7.png", "\xF0\x9F\x8C\xB7.png"},
      {"a new line", "new\nline.bmp", "$'new\\nline.bmp'"},
      {"an escape sequence", "esc\x1B[31mred.bmp", "$'esc\\e[31mred.bmp'"},
      {"tab, return, bell, DEL", "a\tb\rc\ad\x7F", "$'a\\tb\\rc\\ad\\177'"},
      {"quote and backslash inside quotes", "it's\\\n", "$'it\\'s\\\\\\n'"},
      {"a byte that is no UTF-8", "bad\xFF.jpg", "$'bad\\377.jpg'"},
      {"a cut UTF-8 sequence at the end", "cut\xC3", "$'cut\\303'"},
      {"an overlong slash", "a\xC0\xAF", "$'a\\300\\257'"},
      {"a surrogate", "s\xED\xA0\x80", "$'s\\355\\240\\200'"},
      {"a C1 control (CSI)",
       "c\xC2\x9B"
       "31m",
       "$'c\\302\\23331m'"},
      {"empty", "", ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shownName(c.name), c.shown);
  }
}

}  // namespace
}  // namespace zelvane
