#include "formats/child_life.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "formats/decoder_child.h"

namespace zelvane {

std::vector<std::string> decoderChildArguments(int socket, pid_t parent) {
  return {kDecoderChildArgument, std::to_string(socket), std::to_string(parent)};
}

std::optional<int> decoderChildSocket(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], kDecoderChildArgument) != 0) return std::nullopt;
  // The kernel kills the child as its parent ends. Set after the program
  // started it: the parent may have ended before, and the child then has
  // another parent (init, or a subreaper), which the check below sees.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  char* end = nullptr;
  const long parent = std::strtol(argv[3], &end, 10);
  if (*end != '\0' || parent != static_cast<long>(::getppid())) ::_exit(3);
  // Set by the child before it loads anything, not by the program from
  // outside, which valgrind could not follow: it keeps descriptors of its
  // own above the limit the child knows, and lets the child lower only the
  // soft limit. The soft one is enough: the child's filter refuses setrlimit.
  // A decoder that crashes leaves no core file (nor a crash reporter's run).
  rlimit files;
  const rlimit noCore{0, 0};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(4);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, kChildOpenFiles);
  if (::setrlimit(RLIMIT_NOFILE, &files) != 0 || ::setrlimit(RLIMIT_CORE, &noCore) != 0) ::_exit(4);
  return std::atoi(argv[2]);
}

}  // namespace zelvane
