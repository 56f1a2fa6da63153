#pragma once
// Ctrl+C (SIGINT) and SIGTERM, while a batch runs, ask its stop source to
// stop instead of killing the program, so that files in progress are dropped
// and finished ones kept; SIGWINCH (the terminal was resized) is counted, so
// that the progress line is fitted again. The signals are taken by a thread
// of its own with sigwait: no handler and no global flag.
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigset_t and sigwait are POSIX

#include <atomic>
#include <stop_token>
#include <thread>

namespace zelvane {

class InterruptWatch {
 public:
  // Blocks the signals in this thread and in the threads it starts from now
  // on: make the watch before the batch's threads.
  explicit InterruptWatch(const std::stop_source& stop);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The signal that stopped the run, or 0.
  int signal() const { return signal_.load(); }
  // How many times the terminal was resized so far.
  const std::atomic<unsigned>& resizes() const { return resizes_; }

 private:
  sigset_t watched_{};
  sigset_t previous_{};
  std::atomic<int> signal_{0};
  std::atomic<unsigned> resizes_{0};
  std::atomic<bool> over_{false};
  std::thread watcher_;
};

}  // namespace zelvane
