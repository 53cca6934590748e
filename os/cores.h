#ifndef VEKPAGE_OS_CORES_H_
#define VEKPAGE_OS_CORES_H_

namespace vekpage {

// The number of cores the calling thread may run on: its affinity mask
// (taskset, a container's share), not all the machine's; the machine's when
// the mask cannot be read. At least 1. Thread-safe.
int UsableCores();

}  // namespace vekpage

#endif  // VEKPAGE_OS_CORES_H_
