#pragma once
// A decoder child's life bound to its program's: the child's command line
// names the program that started it, and the child dies with that program,
// whenever and however the program ends (a SIGKILL included), so that no
// decoder, busy or deadlocked, outlives its run.
//
//   PROGRAM --decoder-child SOCKET PARENT
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

// The arguments after the program's path that make `parent` start a decoder
// child serving `socket`.
std::vector<std::string> decoderChildArguments(int socket, pid_t parent);

// The descriptors a child may hold at once: the standard three, the socket,
// the file, the picture's memfd, and a few for its libraries.
inline constexpr std::uint64_t kChildOpenFiles = 16;

// Called first thing in main(): nothing when `argv` is not a decoder
// child's command line. Else the socket to serve, once this process is set
// to be killed when its parent ends, and limited to kChildOpenFiles
// descriptors and no core file. A process whose parent is not (or no longer)
// the program named on its command line ends here, at once, with status 3.
std::optional<int> decoderChildSocket(int argc, char** argv);

}  // namespace zelvane
