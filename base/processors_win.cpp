/*
 * Counts the set bits of the process's affinity mask, one per allowed processor.
 */
#include "base/processors.h"

#include <windows.h>

#include <bit>
#include <cstdint>

int ProcessAffinityCount() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    return std::popcount(uint64_t(process));
}
