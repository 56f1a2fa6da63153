#pragma once
// One memory budget shared by the pictures being opened and saved at once
// (a batch over several threads). A file is admitted to the budget one at a
// time: while admitted it claims what it holds as it learns it (its bytes,
// then what its header says the decode needs), waiting while the others hold
// too much; once its whole claim is granted the next file is admitted, and
// the claim is given back when the file is done. Only one file waits while
// holding memory, so the files never wait for each other in a circle, and
// only a file that needs more than the whole budget is refused.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zelvane {

class MemoryPool {
 public:
  explicit MemoryPool(std::uint64_t bytes) : size_(bytes), free_(bytes) {}
  std::uint64_t size() const { return size_; }

 private:
  friend class MemoryClaim;
  const std::uint64_t size_;
  std::mutex admission_;  // held by the file being admitted
  std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t free_;
};

// One file's share of a pool, given back when destroyed.
class MemoryClaim {
 public:
  // Waits until the file is admitted.
  explicit MemoryClaim(MemoryPool& pool);
  ~MemoryClaim();
  MemoryClaim(const MemoryClaim&) = delete;
  MemoryClaim& operator=(const MemoryClaim&) = delete;

  // Holds `bytes` of the pool in all, waiting until they are free; false
  // when they are more than the whole pool.
  bool take(std::uint64_t bytes);
  // The claim is whole: the next file may be admitted.
  void admitted();
  std::uint64_t held() const { return held_; }
  std::uint64_t poolSize() const { return pool_.size(); }

 private:
  MemoryPool& pool_;
  std::unique_lock<std::mutex> admission_;
  std::uint64_t held_ = 0;
};

}  // namespace zelvane
