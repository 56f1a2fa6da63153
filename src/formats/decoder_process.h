#pragma once
// One decoder child as the program holds it: its process, started by exec
// of a program (never a bare fork of the program's threads), the program's
// end of its socket, its limits, and its end, reaped.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "core/file_owners.h"
#include "core/result.h"

namespace zelvane {

class DecoderProcess {
 public:
  // Runs `program --decoder-child 3 PID` (child_life.h) with the socket's
  // other end as descriptor 3, /dev/null as 0, 1 and 2 (2 stays the
  // program's in a sanitized build, where the sanitizer's reports go),
  // nothing else inherited, every signal at its default and unblocked, in a
  // process group of its own (the terminal's Ctrl+C reaches the program,
  // which decides). The child limits its descriptors and core file itself,
  // first thing (child_life.h). It is not yet ready: its first message says
  // so.
  [[nodiscard]] static Result<DecoderProcess> start(const std::string& program);

  DecoderProcess(DecoderProcess&& other) noexcept;
  DecoderProcess& operator=(DecoderProcess&&) = delete;
  DecoderProcess(const DecoderProcess&) = delete;
  ~DecoderProcess();  // killed and reaped, if still there

  pid_t pid() const { return pid_; }
  int socket() const { return socket_.get(); }

  // What its memory and CPU time are now, from /proc (0 when unknown).
  std::uint64_t addressSpaceBytes() const;
  std::uint64_t residentBytes() const;
  std::uint64_t cpuSeconds() const;
  // Its processor time in the system's ticks (user and system, all its
  // threads), finer than cpuSeconds.
  std::uint64_t cpuTicks() const;
  // Whether it is running, ready to run or waiting for the disk: working,
  // however little a busy machine lets it run, and not waiting for ever.
  bool isRunnable() const;

  // Notes its size once it is ready (its libraries loaded, before any
  // file), to tell later how far it has grown.
  void markReady() {
    addressSpaceWhenReady_ = addressSpaceBytes();
    residentWhenReady_ = residentBytes();
  }
  std::uint64_t addressSpaceWhenReady() const { return addressSpaceWhenReady_; }
  std::uint64_t residentWhenReady() const { return residentWhenReady_; }

  // Soft limits on its address space (skipped when `addressBytes` is 0) and
  // CPU seconds in all. Only the soft limits: a hard one, once lowered, could
  // not be raised again for a larger file; the child cannot raise its soft
  // ones itself (its filter refuses setrlimit). False with errno set.
  bool limit(std::uint64_t addressBytes, std::uint64_t cpuSeconds) const;

  // Its wait status once it has ended (it is expected to: its socket said
  // so), or after SIGKILL when `kill` is set.
  int reap(bool kill);
  // Whether it has ended already (killed from outside while it waited for
  // a file): reaped then. Never waits.
  bool hasEnded();

 private:
  DecoderProcess(pid_t pid, FileDescriptor socket) : pid_(pid), socket_(std::move(socket)) {}

  pid_t pid_ = -1;
  FileDescriptor socket_;
  std::uint64_t addressSpaceWhenReady_ = 0;
  std::uint64_t residentWhenReady_ = 0;
};

}  // namespace zelvane
