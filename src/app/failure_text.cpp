/*
 * Trims trailing line breaks and blanks and turns inner breaks into blanks. It then lowers the
 * first letter only when the second letter is not a capital.
 */
#include "app/failure_text.h"

#include <algorithm>

namespace zelvane {

std::string asClause(std::string reason) {
  const auto lineBreak = [](char c) { return c == '\n' || c == '\r'; };
  while (!reason.empty() && (lineBreak(reason.back()) || reason.back() == ' ')) reason.pop_back();
  std::replace_if(reason.begin(), reason.end(), lineBreak, ' ');
  if (reason.size() > 1 && reason[0] >= 'A' && reason[0] <= 'Z' && !(reason[1] >= 'A' && reason[1] <= 'Z'))
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return reason;
}

}  // namespace zelvane
