#pragma once
// One memory budget shared by the pictures being opened and saved at once
// (a batch over several threads): each file claims what its decode needs
// once that is known from its header, waits while the others hold too much
// for it, and gives it back when the file is done. Only a file that needs
// more than the whole budget is refused.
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
  std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t free_;
};

// One file's share of a pool, given back when destroyed.
class MemoryClaim {
 public:
  explicit MemoryClaim(MemoryPool& pool) : pool_(pool) {}
  ~MemoryClaim() { release(); }
  MemoryClaim(const MemoryClaim&) = delete;
  MemoryClaim& operator=(const MemoryClaim&) = delete;

  // Holds `bytes` of the pool, waiting until they are free; false (holding
  // nothing) when they are more than the whole pool. A larger claim gives back
  // what it held before waiting, so that two claims never wait for each other.
  bool take(std::uint64_t bytes);
  std::uint64_t held() const { return held_; }

 private:
  void release();

  MemoryPool& pool_;
  std::uint64_t held_ = 0;
};

}  // namespace zelvane
