// ParallelFor for bodies that allocate: an exception must not leave a worker
// thread (that ends the process), so each chunk's failure is held and one
// std::bad_alloc is thrown on the calling thread after all chunks are done.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "engine/parallel.h"

template <class Body>
void ParallelForMayThrow(int64_t count, int64_t minChunk, const Body& body) {
    std::atomic<bool> failed{false};
    ParallelFor(count, minChunk, [&](int64_t begin, int64_t end) {
        if (failed.load(std::memory_order_relaxed)) return;
        try {
            body(begin, end);
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
        }
    });
    if (failed.load()) throw std::bad_alloc();
}
