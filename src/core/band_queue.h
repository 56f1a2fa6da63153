#pragma once
// The hand-off of bands of rows from one preparing thread to one consuming
// thread through a ring of `slots` buffers, band b in slot b % slots. The
// buffers are the caller's; only the counts cross threads, and they order the
// bytes: a band is written before it is published and read only after, and
// its slot is written again only after the band is released.
//
// The preparer stays fewer than `slots` bands ahead. When every slot is full
// it sleeps until `refill` of them are free again: waking a sleeping thread
// takes long enough that waking it for every band kept the consumer waiting.
// A consumer that finds its band not ready likewise sleeps until `refill`
// bands are: when the preparer is the slower side, waking the consumer for
// every band cost more processor time than the hand-off saved.
//
// Memory order: on the way to sleep the preparer stores the count it waits
// for (wanted_) and then loads the consumer's (released_); the consumer
// stores released_ and then loads wanted_ to decide whether to wake it (and
// the same way round with awaited_ and published_). Only
// sequentially consistent operations promise that at least one of the two
// sees the other's store. With acquire/release both may read the old value:
// the preparer sleeps, the consumer skips the wake-up, and the consumer then
// waits for a band that never comes, now and then. Every access here is
// therefore seq_cst (the default); do not relax them.
#include <atomic>
#include <climits>

namespace zelvane {

class BandQueue {
 public:
  // `refill`: how many slots must be free before a sleeping preparer goes on
  // (1..slots).
  BandQueue(int slots, int refill) : slots_(slots), refill_(refill) {}
  BandQueue(const BandQueue&) = delete;
  BandQueue& operator=(const BandQueue&) = delete;

  // On the preparing thread, for bands 0, 1, 2 ... in turn.
  // Waits until band `band` has a slot free; false once the consumer closed.
  bool waitForSlot(int band);
  // Band `band` is written into its slot.
  void publish(int band);
  // No more bands will come: the consumer's take() gives false.
  void fail();

  // On the consuming thread, for bands 0, 1, 2 ... in turn.
  // Releases every band before `band` and waits until `band` is published;
  // false once the preparer failed (bands it published before are dropped).
  // `lastBand`: the last band the preparer will publish. When the consumer
  // has to sleep, it sleeps until `refill` bands are ready, or the last one.
  bool take(int band, int lastBand);
  // The consumer takes no more: a preparer asleep or about to sleep wakes,
  // and its waitForSlot() gives false.
  void close();

 private:
  const int slots_;
  const int refill_;
  std::atomic<int> published_{0};      // bands published so far
  std::atomic<int> released_{0};       // bands the consumer is done with
  std::atomic<int> wanted_{INT_MAX};   // what a sleeping preparer waits for released_ to reach
  std::atomic<int> awaited_{INT_MAX};  // what a sleeping consumer waits for published_ to reach
  std::atomic<bool> failed_{false};
  std::atomic<bool> closed_{false};
};

}  // namespace zelvane
