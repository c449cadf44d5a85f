// Lets a test make one chosen allocation fail, as if memory had run out there.
// The test program's operator new counts allocations while a failure is armed.
#pragma once

#include <cstdint>

// The allocation `countdown` allocations from now (0: the very next one)
// throws std::bad_alloc; every other one succeeds. One failure per arming.
void ArmAllocationFailure(int64_t countdown);
// Disarms; true when the armed failure happened.
bool DisarmAllocationFailure();

// Arms a failure for the scope; Fired() tells whether it happened.
class ScopedAllocationFailure {
public:
    explicit ScopedAllocationFailure(int64_t countdown) { ArmAllocationFailure(countdown); }
    ~ScopedAllocationFailure() { DisarmAllocationFailure(); }
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
    bool Fired() { return DisarmAllocationFailure(); }
};
