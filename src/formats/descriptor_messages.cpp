/*
 * Sends and receives single packets with descriptors attached as SCM_RIGHTS control data. The
 * sender refuses more than kMostMessageDescriptors descriptors, and the receiver closes any
 * descriptor it has no room to hand back.
 */
#include "formats/descriptor_messages.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace zelvane {
namespace {

// Room for a few more descriptors than a message carries: a child that
// sends more has them closed here instead of cutting the message short.
constexpr std::size_t kRoomForDescriptors = 4;
// The receive buffer must hold at least as many descriptors as a sender may send.
static_assert(kMostMessageDescriptors <= kRoomForDescriptors);

}  // namespace

bool sendMessage(int socket, const void* bytes, std::size_t size, std::span<const int> descriptors) {
  // Refused before anything is built, because the control array below is sized for
  // kMostMessageDescriptors and no more.
  if (descriptors.size() > kMostMessageDescriptors) {
    errno = EINVAL;
    return false;
  }
  iovec part{const_cast<void*>(bytes), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Sized for the most descriptors a message may carry. msg_controllen uses only the space needed
  // for the actual count.
  alignas(cmsghdr) char control[CMSG_SPACE(kMostMessageDescriptors * sizeof(int))];
  if (!descriptors.empty()) {
    // Zeroed so that the control header's padding is not sent uninitialized.
    std::memset(control, 0, sizeof control);
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(descriptors.size() * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(descriptors.size() * sizeof(int));
    std::memcpy(CMSG_DATA(header), descriptors.data(), descriptors.size() * sizeof(int));
  }
  ssize_t sent;
  // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a SIGPIPE sent to the
  // program.
  do sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  // A packet socket sends a message whole or not at all, so anything other than `size` is a
  // failure.
  return sent == static_cast<ssize_t>(size);
}

bool sendMessage(int socket, const void* bytes, std::size_t size, int descriptor) {
  return descriptor >= 0 ? sendMessage(socket, bytes, size, std::span<const int>(&descriptor, 1))
                         : sendMessage(socket, bytes, size, std::span<const int>());
}

ssize_t receiveMessage(int socket, void* buffer, std::size_t size, std::span<FileDescriptor> descriptors) {
  // Emptied first, so a failed receive leaves no descriptor from an earlier message behind.
  for (FileDescriptor& descriptor : descriptors) descriptor.reset();
  iovec part{buffer, size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(kRoomForDescriptors * sizeof(int))];
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t received;
  // Received descriptors get close-on-exec atomically, so a child spawned at the same moment does
  // not inherit them.
  do received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  while (received < 0 && errno == EINTR);
  if (received < 0) return -1;
  std::size_t taken = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // The count comes from the header's length. With two ints, (CMSG_LEN(8) - CMSG_LEN(0)) / 4 =
    // 2.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      // Descriptors beyond the caller's span are closed rather than left open.
      if (taken < descriptors.size()) descriptors[taken++].reset(fd);
      else ::close(fd);
    }
  }
  // Truncated data or control data counts as a failure, and every descriptor already taken is
  // closed.
  if (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
    for (FileDescriptor& descriptor : descriptors) descriptor.reset();
    errno = EBADMSG;
    return -1;
  }
  return received;
}

ssize_t receiveMessage(int socket, void* buffer, std::size_t size, FileDescriptor& descriptor) {
  return receiveMessage(socket, buffer, size, std::span<FileDescriptor>(&descriptor, 1));
}

}  // namespace zelvane
