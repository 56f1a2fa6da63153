#pragma once
// The decoder child's side: a process the program starts (decoder_children.h)
// to decode files it does not trust a library with. It loads what its
// decoders need, shuts itself in (syscall_filter.h), then reads one file's
// header or decodes one file a request, writing each picture into the
// memory the program made for it, until the program closes its socket.
#include <functional>

#include "codec/reader_functions.h"

namespace zelvane {

// What the program lets its children decode.
struct ChildDecoders {
  // Runs once at the start, before the child is shut in: whatever a decoder
  // would load on demand (a module and its libraries) is loaded here. Null:
  // nothing to load.
  std::function<void()> prepare;
  // The decoder the program means by a reader's index, or null for none;
  // asked after `prepare`.
  std::function<DecodeFunction(int reader)> decoderOf;
  // The header reader of a reader's index, or null when the program reads
  // its header itself.
  std::function<HeaderFunction(int reader)> headerOf;
  // Why a reader has neither (its module could not be opened); null: "no
  // reader of the decoder takes it".
  std::function<Failure(int reader)> whyNone;
};

// The argument that makes the program a decoder child, followed by the
// socket's descriptor and the program's pid: `PROGRAM --decoder-child FD
// PID`, read by decoderChildSocket (child_life.h) first thing in main(),
// which hands the socket to runDecoderChild.
inline constexpr const char* kDecoderChildArgument = "--decoder-child";

// Serves the program on `socket` and ends the process (with _exit, so that
// nothing the process set up at start runs again at its end): 0 when the
// program closed the socket, 1 when the child could not be shut in, 2 when
// the program sent what it does not understand.
[[noreturn]] void runDecoderChild(int socket, const ChildDecoders& decoders);

}  // namespace zelvane
