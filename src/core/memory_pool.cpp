#include "core/memory_pool.h"

namespace zelvane {

bool MemoryClaim::take(std::uint64_t bytes) {
  if (bytes <= held_) return true;
  release();
  if (bytes > pool_.size_) return false;
  std::unique_lock lock(pool_.mutex_);
  pool_.released_.wait(lock, [&] { return pool_.free_ >= bytes; });
  pool_.free_ -= bytes;
  held_ = bytes;
  return true;
}

void MemoryClaim::release() {
  if (held_ == 0) return;
  {
    const std::lock_guard lock(pool_.mutex_);
    pool_.free_ += held_;
    held_ = 0;
  }
  pool_.released_.notify_all();
}

}  // namespace zelvane
