/*
 * Runs one function on a thread of its own, or on the caller's if no thread starts, then calls an
 * optional notification and only then releases wait().
 */
#include "core/background_work.h"

#include <system_error>
#include <utility>

namespace zelvane {

BackgroundWork::BackgroundWork(std::function<void()> work) : work_(std::move(work)) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Run inline; thread_ then stays unjoinable, so the destructor does not join.
    run();
  }
}

BackgroundWork::~BackgroundWork() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundWork::run() {
  work_();
  std::function<void()> notify;
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    // Taken under the lock, so a whenFinished after finished_ stores nothing, and the notification
    // runs unlocked.
    notify = std::move(notify_);
  }
  if (notify) notify();
  const std::lock_guard lock(mutex_);
  // Set only after the notification returns, so wait() covers it too.
  notified_ = true;
  ended_.notify_all();
}

bool BackgroundWork::finished() const {
  const std::lock_guard lock(mutex_);
  return finished_;
}

void BackgroundWork::whenFinished(std::function<void()> notify) {
  const std::lock_guard lock(mutex_);
  if (!finished_) notify_ = std::move(notify);
}

void BackgroundWork::wait() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return notified_; });
}

}  // namespace zelvane
