#pragma once
// One picture load run in a child process, its memory measured there: what
// the load gave and how far the child's resident size grew at its peak.
#include <functional>
#include <sstream>
#include <string>

#include "core/picture.h"
#include "core/result.h"
#include "support/child_process.h"

namespace zelvane {

// Its failure kind (-1 when it loaded), the growth of the resident size at
// its peak, and the reason or the loaded size ("WIDTHxHEIGHT").
struct LoadEnd {
  int kind = -2;  // -2: killed or crashed
  long grownKilobytes = 0;
  std::string said;
};

// `prepare` runs first in the child and is not weighed (a reader's plugins
// loaded, say); an answer from it other than "" ends the child with that
// text as its message. The child is killed past 1 GB.
inline LoadEnd loadInChild(
    const std::function<Result<Picture>()>& load,
    const std::function<std::string()>& prepare = [] { return std::string(); }) {
  const ChildEnd end = runInChild(
      [&] {
        if (std::string problem = prepare(); !problem.empty()) return problem;
        const long before = statusKilobytes("self", "VmRSS");
        const Result<Picture> picture = load();
        const long grown = statusKilobytes("self", "VmHWM") - before;
        if (picture)
          return "-1 " + std::to_string(grown) + " " + std::to_string(picture->width()) + "x" +
                 std::to_string(picture->height());
        return std::to_string(static_cast<int>(picture.failure().kind)) + " " + std::to_string(grown) + " " +
               picture.failure().reason;
      },
      1024 * 1024);
  LoadEnd answer;
  if (!end.exited) return answer;
  std::istringstream in(end.message);
  in >> answer.kind >> answer.grownKilobytes;
  in.get();
  std::getline(in, answer.said);
  return answer;
}

}  // namespace zelvane
