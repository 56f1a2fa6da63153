#pragma once
// A piece of work on a thread of its own, so that the thread that started it
// can go on (the window draws) and hear when it is done.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zelvane {

class BackgroundWork {
 public:
  // Starts `work` at once; when no thread can be had, it runs here, now.
  explicit BackgroundWork(std::function<void()> work);
  // Waits for the work.
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // Whether the work has ended (what it made may be read after wait()).
  bool finished() const;
  // `notify` is called on the work's thread as the work ends, unless it has
  // ended already (ask finished() after this). It may be called from any
  // thread, so it may only do what any thread may (wake a loop). Replaces an
  // earlier one; an empty one calls nothing.
  void whenFinished(std::function<void()> notify);
  // Returns once the work and its notification have ended.
  void wait();

 private:
  void run();

  std::function<void()> work_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool finished_ = false;  // the work is done
  bool notified_ = false;  // and its notification called
  std::function<void()> notify_;
  std::thread thread_;
};

}  // namespace zelvane
