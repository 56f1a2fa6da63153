#include "batch/thread_memory.h"

#include <malloc.h>
#include <pthread.h>

#include "formats/sanitized_build.h"

namespace zelvane {

void boundThreadMemory() {
#ifdef M_ARENA_MAX
  // The main arena and one more: the threads' pictures are large blocks,
  // mapped on their own, and seldom wait for the small ones.
  ::mallopt(M_ARENA_MAX, 2);  // NOLINT(concurrency-mt-unsafe): before the run starts a thread
#endif
#ifdef M_MMAP_THRESHOLD
  // A fixed threshold: blocks of 4 MB and more (rasters, coefficients) are
  // mapped on their own and given back when freed, rather than kept in an
  // arena's heap once malloc has raised its threshold to 32 MB.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);  // NOLINT(concurrency-mt-unsafe): as above
#endif
  if (kAddressSanitizerBuild) return;
  pthread_attr_t attributes;
  if (::pthread_getattr_default_np(&attributes) != 0) return;
  if (::pthread_attr_setstacksize(&attributes, kBatchThreadStackBytes) == 0) ::pthread_setattr_default_np(&attributes);
  ::pthread_attr_destroy(&attributes);
}

}  // namespace zelvane
