// The processor count of the process's affinity mask, without <windows.h>.
#include <bit>
#include <cstdint>

// Asks the system for the process's affinity mask and counts its set bits: mask 0b1011 gives 3.
extern "C" __declspec(dllimport) void* __stdcall GetCurrentProcess();
extern "C" __declspec(dllimport) int __stdcall GetProcessAffinityMask(void* process, uintptr_t* processMask,
                                                                       uintptr_t* systemMask);

int ProcessAffinityCount() {
    uintptr_t process = 0, system = 0;
    // On 0, MachineThreadCount falls back to hardware_concurrency.
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    return std::popcount(uint64_t(process));
}
