#include "core/band_queue.h"

#include <algorithm>

namespace zelvane {

bool BandQueue::waitForSlot(int band) {
  if (band - released_.load() >= slots_) {
    const int wanted = band - slots_ + refill_;
    wanted_.store(wanted);  // before released_ is loaded: see the header
    for (int released = released_.load(); released < wanted; released = released_.load()) released_.wait(released);
    wanted_.store(INT_MAX);  // awake: the consumer need not wake it
  }
  return !closed_.load();
}

void BandQueue::publish(int band) {
  published_.store(band + 1);  // before awaited_ is loaded: see the header
  if (band + 1 >= awaited_.load()) published_.notify_one();
}

void BandQueue::fail() {
  failed_.store(true);
  published_.store(INT_MAX);  // wakes the consumer, which then sees the failure
  published_.notify_one();
}

bool BandQueue::take(int band, int lastBand) {
  released_.store(band);  // before wanted_ is loaded: see the header
  if (band >= wanted_.load()) released_.notify_one();
  if (published_.load() <= band) {
    // refill <= slots: the preparer can publish that many before this band is released.
    const int through = std::min(band + refill_ - 1, lastBand);
    awaited_.store(through + 1);  // before published_ is loaded: see the header
    for (int published = published_.load(); published <= through; published = published_.load())
      published_.wait(published);
    awaited_.store(INT_MAX);
  }
  return !failed_.load();
}

void BandQueue::close() {
  closed_.store(true);
  released_.store(INT_MAX);
  released_.notify_one();
}

}  // namespace zelvane
