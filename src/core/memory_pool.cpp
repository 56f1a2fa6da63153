#include "core/memory_pool.h"

namespace zelvane {

MemoryClaim::MemoryClaim(MemoryPool& pool) : pool_(pool), admission_(pool.admission_) {}

MemoryClaim::~MemoryClaim() {
  admitted();
  if (held_ == 0) return;
  {
    const std::lock_guard lock(pool_.mutex_);
    pool_.free_ += held_;
  }
  pool_.released_.notify_all();
}

bool MemoryClaim::take(std::uint64_t bytes) {
  if (bytes <= held_) return true;
  if (bytes > pool_.size_) return false;
  // Only the file being admitted waits while it holds memory; one admitted
  // before that takes what is free or waits holding nothing.
  std::unique_lock lock(pool_.mutex_);
  pool_.released_.wait(lock, [&] { return pool_.free_ >= bytes - held_; });
  pool_.free_ -= bytes - held_;
  held_ = bytes;
  return true;
}

void MemoryClaim::admitted() {
  if (admission_.owns_lock()) admission_.unlock();
}

}  // namespace zelvane
