// The hand-off of bands between the preparing thread and the encoder: every
// band arrives whole and in order however the two sides' speeds differ, a
// slot is never written while its band is still read, and either side ending
// early wakes the other. A lost wake-up hangs the test (its time limit
// fails it); a slot written too early fails the content check, and under
// ThreadSanitizer (make test-tsan) shows as a race.
#include "core/band_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace zelvane {
namespace {

constexpr int kSlots = 4;
constexpr int kRefill = 2;
constexpr int kWords = 256;  // a band's content: its number in every word

using Slots = std::array<std::array<int, kWords>, kSlots>;

// Busy for a while without sleeping, so that one side falls behind.
void dawdle(int rounds) {
  std::atomic<int> sink{0};
  for (int i = 0; i < rounds; ++i) sink.fetch_add(1, std::memory_order_relaxed);
}

TEST(BandQueue, EveryBandArrivesWholeAndInOrder) {
  // Which side is slow: the consumer (the preparer fills every slot and
  // sleeps), the preparer (the consumer waits), or each in turn.
  struct Case {
    const char* name;
    int preparerRounds;
    int consumerRounds;
  } cases[] = {{"slow consumer", 0, 2000}, {"slow preparer", 2000, 0}, {"even", 300, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kBands = 3000;
    BandQueue queue(kSlots, kRefill);
    Slots slots{};
    std::thread preparer([&] {
      for (int band = 0; band < kBands && queue.waitForSlot(band); ++band) {
        dawdle(band % 7 == 0 ? c.preparerRounds : 0);
        slots[band % kSlots].fill(band);
        queue.publish(band);
      }
    });
    int wrong = -1;
    for (int band = 0; band < kBands && wrong < 0; ++band) {
      ASSERT_TRUE(queue.take(band, kBands - 1));
      const auto& slot = slots[band % kSlots];
      dawdle(band % 5 == 0 ? c.consumerRounds : 0);
      for (int word : slot)
        if (word != band) wrong = band;
    }
    queue.close();
    preparer.join();
    EXPECT_EQ(wrong, -1) << "band " << wrong << " was overwritten or not yet written";
  }
}

TEST(BandQueue, AConsumerThatClosesWakesAPreparerWaitingForASlot) {
  BandQueue queue(kSlots, kRefill);
  std::atomic<int> published{0};
  std::atomic<bool> refused{false};
  std::thread preparer([&] {
    for (int band = 0; band < 1000; ++band) {
      if (!queue.waitForSlot(band)) {
        refused = true;
        return;
      }
      queue.publish(band);
      published = band + 1;
    }
  });
  ASSERT_TRUE(queue.take(0, 999));
  // The preparer fills every slot and then waits for the consumer.
  while (published.load() < kSlots) std::this_thread::yield();
  queue.close();
  preparer.join();
  EXPECT_TRUE(refused.load());
  EXPECT_LT(published.load(), 1000);
}

TEST(BandQueue, APreparerThatFailsWakesAWaitingConsumer) {
  for (int failAt : {0, 1, kSlots + 1}) {
    SCOPED_TRACE(failAt);
    BandQueue queue(kSlots, kRefill);
    std::thread preparer([&] {
      for (int band = 0; band < failAt; ++band) {
        if (!queue.waitForSlot(band)) return;
        queue.publish(band);
      }
      queue.fail();
    });
    int taken = 0;
    while (queue.take(taken, failAt)) ++taken;
    queue.close();
    preparer.join();
    // Bands published before the failure may be dropped with it; none after
    // it is ever taken.
    EXPECT_LE(taken, failAt);
  }
}

}  // namespace
}  // namespace zelvane
