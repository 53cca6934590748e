/*
 * Counts the cores in the calling thread's affinity mask, falling back on the hardware's count,
 * which may be 0 for unknown.
 */
#include "os/cores.h"

#include <sched.h>

#include <thread>

namespace vekpage {

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return CPU_COUNT(&set);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace vekpage
