// Splits independent row or column work over the machine's cores. Only for
// work whose result does not depend on the split (each index written once).
#pragma once

#include <cstdint>
#include <functional>

// Number of worker threads ParallelFor uses (at least 1).
int ParallelThreadCount();
// Calls body(begin, end) on disjoint sub-ranges of [0, count), in parallel when
// count is at least minChunk * 2. Runs inline for small counts or a single core.
// An exception thrown by body (std::bad_alloc from a chunk's scratch buffer,
// say) never ends the process: once every started chunk has returned, the
// first one caught is rethrown here, and chunks not yet begun are skipped.
void ParallelFor(int64_t count, int64_t minChunk, const std::function<void(int64_t, int64_t)>& body);
