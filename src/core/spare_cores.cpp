#include "core/spare_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace zelvane {

int processorCount() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

SpareCore SpareCores::take() {
  for (int now = spare_.load(); now > 0;)
    if (spare_.compare_exchange_weak(now, now - 1)) return SpareCore(this);
  return SpareCore();
}

}  // namespace zelvane
