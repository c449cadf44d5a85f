/*
 * Replaces the global operator new and delete so a test can make one chosen allocation throw
 * std::bad_alloc, then learn on disarming whether it happened.
 */
#include "editing/tests/allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gArmed{false};
std::atomic<int64_t> gCountdown{0};
std::atomic<bool> gFired{false};

void* Allocate(std::size_t size) {
    // A countdown of 0 fails the next allocation; 2 lets two through and fails the third. The
    // atomic decrement lets just one thread see zero.
    if (gArmed.load(std::memory_order_relaxed) && gCountdown.fetch_sub(1) == 0) {
        gArmed = false;
        gFired = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhaustion, so one byte is requested.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void ArmAllocationFailure(int64_t countdown) {
    gFired = false;
    gCountdown = countdown;
    gArmed = true;
}

bool DisarmAllocationFailure() {
    gArmed = false;
    return gFired.load();
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
