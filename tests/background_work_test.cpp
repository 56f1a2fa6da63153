// Work on a thread of its own: the window's loop is woken once as it ends,
// from that thread, and never when it asked only after the end.
#include "core/background_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace zelvane {
namespace {

TEST(BackgroundWork, TheNotificationComesOnceFromTheWorksThreadAsItEnds) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread::id ranOn, notifiedOn;
  bool finishedWhenNotified = false;
  std::atomic<int> notified = 0;
  BackgroundWork work([&] {
    released.wait();
    ranOn = std::this_thread::get_id();
  });
  work.whenFinished([&] {
    notifiedOn = std::this_thread::get_id();
    finishedWhenNotified = work.finished();
    ++notified;
  });
  EXPECT_FALSE(work.finished());
  release.set_value();
  work.wait();
  EXPECT_TRUE(work.finished());
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(finishedWhenNotified) << "a woken loop sees the work finished";
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(notifiedOn, ranOn);
}

TEST(BackgroundWork, AskedAfterTheEndItNotifiesNothing) {
  int result = 0;
  BackgroundWork work([&] { result = 42; });
  work.wait();
  int notified = 0;
  work.whenFinished([&] { ++notified; });
  EXPECT_TRUE(work.finished());
  EXPECT_EQ(result, 42);
  EXPECT_EQ(notified, 0);
}

}  // namespace
}  // namespace zelvane
