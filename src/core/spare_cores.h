#pragma once
// The processor's cores as a count shared by the whole program, so that a
// helper thread (the rows prepared ahead of the encoder, a photo decoded
// while it is encoded) runs only on a core nothing else keeps busy: a batch
// of N jobs on N cores runs N busy threads, not 2N.
#include <utility>

namespace zelvane {

// The cores this process may run on (its affinity), at least 1.
int processorCount();

// A core taken for a helper thread, given back when this is dropped.
class SpareCore {
 public:
  SpareCore() = default;
  // One core when one is spare, else an empty token.
  static SpareCore take();
  ~SpareCore() { giveBack(); }
  SpareCore(SpareCore&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  SpareCore& operator=(SpareCore&& other) noexcept {
    if (this != &other) {
      giveBack();
      held_ = std::exchange(other.held_, false);
    }
    return *this;
  }
  bool held() const { return held_; }

 private:
  void giveBack();
  bool held_ = false;
};

// Says that `threads` more (or, negative, fewer) threads of the program keep
// a core busy. At the start one thread does (the window's, or the batch's
// main thread until its jobs start).
void countBusyThreads(int threads);

}  // namespace zelvane
