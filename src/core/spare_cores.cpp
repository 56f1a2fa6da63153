#include "core/spare_cores.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace zelvane {
namespace {

// Cores free for a helper: the processors less the busy threads, which may
// go below zero when more jobs than cores run.
std::atomic<int>& spareCores() {
  static std::atomic<int> spare{processorCount() - 1};
  return spare;
}

}  // namespace

int processorCount() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

SpareCore SpareCore::take() {
  SpareCore core;
  std::atomic<int>& spare = spareCores();
  for (int now = spare.load(); now > 0;) {
    if (spare.compare_exchange_weak(now, now - 1)) {
      core.held_ = true;
      break;
    }
  }
  return core;
}

void SpareCore::giveBack() {
  if (std::exchange(held_, false)) spareCores().fetch_add(1);
}

void countBusyThreads(int threads) { spareCores().fetch_sub(threads); }

}  // namespace zelvane
