/*
 * Counts the processors the calling thread may use.
 */
#include "base/processors.h"

#include <sched.h>

int ProcessAffinityCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Also fails when the kernel's mask outgrows cpu_set_t.
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
    return CPU_COUNT(&set);
}
