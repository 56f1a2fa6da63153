#pragma once
// Messages between the program and a decoder child over a Unix socket of
// packets (SOCK_SEQPACKET: one send is one receive, never split or joined),
// each with at most one descriptor beside it (SCM_RIGHTS).
#include <sys/types.h>

#include <cstddef>
#include <type_traits>

#include "core/file_owners.h"

namespace zelvane {

// Sends `bytes` and, when `descriptor` is not -1, a copy of it; false with
// errno set when the socket refused.
bool sendMessage(int socket, const void* bytes, std::size_t size, int descriptor = -1);

// Sends a fixed message (a struct sent as its bytes, as both sides are the
// same build's) as sendMessage does, the gaps between its fields zeroed:
// no stray bytes of the sender's memory go along.
template <typename Message>
bool sendFixed(int socket, Message message, int descriptor = -1) {
  static_assert(std::is_trivially_copyable_v<Message>);
#if __has_builtin(__builtin_clear_padding)
  __builtin_clear_padding(&message);
#endif
  return sendMessage(socket, &message, sizeof message, descriptor);
}

// Receives one message into `buffer`: its length (0 when the other end has
// closed, -1 with errno set on an error, or EBADMSG when it was longer than
// the buffer or its descriptors were cut off). The descriptor that came
// with it, if any, lands in `descriptor` (close-on-exec); any more than one
// are closed.
ssize_t receiveMessage(int socket, void* buffer, std::size_t size, FileDescriptor& descriptor);

}  // namespace zelvane
