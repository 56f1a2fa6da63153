#pragma once
// The processor's cores that no thread of a run keeps busy, so that a helper
// thread (the rows prepared ahead of the encoder, a photo decoded while it is
// encoded) runs only on one of those: a batch of N jobs on N cores runs N
// busy threads, not 2N. Owned by the run (the batch, or the window) and
// passed down like its memory pool.
#include <atomic>
#include <utility>

namespace zelvane {

// The cores this process may run on (its affinity), at least 1.
int processorCount();

class SpareCore;

class SpareCores {
 public:
  // A run on `cores` processors, one of them kept busy by its first thread
  // (the window's, or the batch's main thread until its jobs start).
  explicit SpareCores(int cores = processorCount()) : spare_(cores - 1) {}
  SpareCores(const SpareCores&) = delete;
  SpareCores& operator=(const SpareCores&) = delete;

  // One core when one is spare, else an empty token.
  SpareCore take();
  // Says that `threads` more (or, negative, fewer) threads of the run keep a
  // core busy; the count may go below zero when more jobs than cores run.
  void countBusyThreads(int threads) { spare_.fetch_sub(threads); }

 private:
  friend class SpareCore;
  std::atomic<int> spare_;
};

// A core taken for a helper thread, given back when this is dropped.
class SpareCore {
 public:
  SpareCore() = default;
  ~SpareCore() { giveBack(); }
  SpareCore(SpareCore&& other) noexcept : from_(std::exchange(other.from_, nullptr)) {}
  SpareCore& operator=(SpareCore&& other) noexcept {
    if (this != &other) {
      giveBack();
      from_ = std::exchange(other.from_, nullptr);
    }
    return *this;
  }
  bool held() const { return from_ != nullptr; }

 private:
  friend class SpareCores;
  explicit SpareCore(SpareCores* from) : from_(from) {}
  void giveBack() {
    if (SpareCores* from = std::exchange(from_, nullptr)) from->spare_.fetch_add(1);
  }
  SpareCores* from_ = nullptr;
};

}  // namespace zelvane
