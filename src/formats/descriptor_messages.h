#pragma once
// Messages between the program and a decoder child over a Unix socket of
// packets (SOCK_SEQPACKET: one send is one receive, never split or joined),
// each with a few descriptors beside it (SCM_RIGHTS).
#include <sys/types.h>

#include <cstddef>
#include <span>
#include <type_traits>

#include "core/file_owners.h"

namespace zelvane {

// The most descriptors one message carries.
inline constexpr std::size_t kMostMessageDescriptors = 2;

// Sends `bytes` and a copy of each of `descriptors` (at most
// kMostMessageDescriptors); false with errno set when the socket refused.
bool sendMessage(int socket, const void* bytes, std::size_t size, std::span<const int> descriptors);
// As above, with one descriptor, or none when it is -1.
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
// As above, with several descriptors.
template <typename Message>
bool sendFixed(int socket, Message message, std::span<const int> descriptors) {
  static_assert(std::is_trivially_copyable_v<Message>);
#if __has_builtin(__builtin_clear_padding)
  __builtin_clear_padding(&message);
#endif
  return sendMessage(socket, &message, sizeof message, descriptors);
}

// Receives one message into `buffer`: its length (0 when the other end has
// closed, -1 with errno set on an error, or EBADMSG when it was longer than
// the buffer or its descriptors were cut off). The descriptors that came
// with it land in `descriptors` in their order (close-on-exec); those left
// over are reset, and any beyond their number are closed.
ssize_t receiveMessage(int socket, void* buffer, std::size_t size, std::span<FileDescriptor> descriptors);
// As above, for a message with at most one descriptor.
ssize_t receiveMessage(int socket, void* buffer, std::size_t size, FileDescriptor& descriptor);

}  // namespace zelvane
