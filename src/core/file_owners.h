#pragma once
// Open files with one owner each, closed when the owner is dropped: no way
// out of a function, an early return or an exception, leaves one open.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

namespace zelvane {

// A stdio stream with a buffer of its own, closed (and then the buffer
// freed) when dropped. libjpeg reads and writes 4 KB at a time; through 64 KB
// of buffer that is a system call per 64 KB instead of one per 4 KB, which
// was a measurable share of a photo's time.
class OwnedStream {
 public:
  static constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;

  OwnedStream() = default;
  // Owns a stream made elsewhere, with whatever buffer it has.
  explicit OwnedStream(std::FILE* stream) : stream_(stream) {}
  ~OwnedStream() { close(); }
  OwnedStream(OwnedStream&& other) noexcept
      : buffer_(std::move(other.buffer_)), stream_(std::exchange(other.stream_, nullptr)) {}
  OwnedStream& operator=(OwnedStream&& other) noexcept {
    if (this != &other) {
      close();
      buffer_ = std::move(other.buffer_);
      stream_ = std::exchange(other.stream_, nullptr);
    }
    return *this;
  }
  OwnedStream(const OwnedStream&) = delete;
  OwnedStream& operator=(const OwnedStream&) = delete;

  std::FILE* get() const { return stream_; }
  explicit operator bool() const { return stream_ != nullptr; }
  // fclose's answer (0, or EOF with errno set); 0 when there is no stream.
  int close() {
    if (!stream_) return 0;
    const int closed = std::fclose(std::exchange(stream_, nullptr));
    buffer_.reset();
    return closed;
  }

 private:
  friend class FileDescriptor;
  // Before the stream's first read or write.
  void giveBuffer() {
    buffer_.reset(new (std::nothrow) char[kBufferBytes]);
    if (buffer_) std::setvbuf(stream_, buffer_.get(), _IOFBF, kBufferBytes);  // else stdio's own serves
  }

  std::unique_ptr<char[]> buffer_;
  std::FILE* stream_ = nullptr;
};

// A file descriptor.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor on: it is no longer closed here.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // A stream over the descriptor, which then owns it; empty (the descriptor
  // still owned here, errno set) when the stream cannot be made.
  OwnedStream intoStream(const char* mode) {
    std::FILE* stream = ::fdopen(fd_, mode);
    if (!stream) return OwnedStream();
    fd_ = -1;
    OwnedStream owned(stream);
    owned.giveBuffer();
    return owned;
  }

 private:
  int fd_ = -1;
};

}  // namespace zelvane
