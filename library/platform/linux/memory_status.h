// GlobalMemoryStatusEx in two steps: the machine's figures, then the
// process's memory cgroup limit over them (memory_cgroup.h).
#pragma once

#include "platform.h"

namespace qz::os {

// The figures of the machine as a whole, whatever cgroup the process is in.
BOOL machineMemoryStatus(MEMORYSTATUSEX *status);

}  // namespace qz::os
