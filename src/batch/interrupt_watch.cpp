#include "batch/interrupt_watch.h"

#include <pthread.h>

namespace zelvane {

InterruptWatch::InterruptWatch(const std::stop_source& stop) {
  sigemptyset(&watched_);
  sigaddset(&watched_, SIGINT);
  sigaddset(&watched_, SIGTERM);
  sigaddset(&watched_, SIGWINCH);
  pthread_sigmask(SIG_BLOCK, &watched_, &previous_);
  watcher_ = std::thread([this, stop]() mutable {
    for (;;) {
      int received = 0;
      if (sigwait(&watched_, &received) != 0) continue;
      if (over_.load()) return;
      if (received == SIGWINCH) {
        ++resizes_;
        continue;
      }
      int none = 0;
      signal_.compare_exchange_strong(none, received);
      stop.request_stop();
    }
  });
}

InterruptWatch::~InterruptWatch() {
  over_.store(true);
  // A signal of our own to this thread ends its wait: its sigwait takes it,
  // nothing is killed.
  pthread_kill(watcher_.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace zelvane
