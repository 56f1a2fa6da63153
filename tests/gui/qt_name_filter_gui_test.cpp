// The file-type filters as Qt's file dialog takes them.
#include <gtest/gtest.h>

#include "platform/qt/qt_file_dialog.h"

namespace zelvane {
namespace {

// Each case pairs a filter with the text Qt's dialog takes: the description, a blank, then the
// patterns joined by single blanks in parentheses, so no patterns give "Nothing ()".
TEST(QtNameFilter, PatternsAreSeparatedByBlanks) {
  struct Case {
    FileFilter filter;
    std::string qtText;
  };
  // The second case shows that a description already holding parentheses is kept as it stands.
  const Case cases[] = {
      {{"All supported formats", {"*.bmp", "*.jpg", "*.jpeg"}}, "All supported formats (*.bmp *.jpg *.jpeg)"},
      {{"Image (*.jpg)", {"*.jpg"}}, "Image (*.jpg) (*.jpg)"},
      {{"Nothing", {}}, "Nothing ()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.description);
    EXPECT_EQ(qtNameFilter(c.filter), c.qtText);
  }
}

}  // namespace
}  // namespace zelvane
