// A failure's reason as the end of the one line it is put in: the system's
// capital lowered, a library's line breaks trimmed or turned into blanks.
#include "app/failure_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvane {
namespace {

struct ReasonCase {
  const char* what;
  std::string reason;
  std::string clause;
};

TEST(FailureText, AReasonIsOneLineEndingAClause) {
  const ReasonCase cases[] = {
      {"the system's capital is lowered", "Permission denied", "permission denied"},
      {"an abbreviation stays", "JPEG data ends early", "JPEG data ends early"},
      {"ours stays", "it is not a picture", "it is not a picture"},
      {"a trailing new line goes (libheif)", "Invalid input: No 'ftyp' box\n", "invalid input: No 'ftyp' box"},
      {"several, and a return", "Decoder plugin error (x)\r\n\n", "decoder plugin error (x)"},
      {"a new line inside becomes a blank", "Unsupported feature\n(Unknown error)",
       "unsupported feature (Unknown error)"},
      {"nothing but new lines", "\n\n", ""},
      {"empty", "", ""},
  };
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(asClause(c.reason), c.clause);
  }
}

}  // namespace
}  // namespace zelvane
