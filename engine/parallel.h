// Splits independent row or column work over the cores the process may use.
// Only for work whose result does not depend on the split (each index
// written once). One pool of threads serves every call; its threads start on
// the first call that needs them, sleep while there is no work and are joined
// at process exit.
#pragma once

#include <cstdint>
#include <functional>

// Threads a ParallelFor uses at most, the calling thread included (1 to 64):
// the processors in the process's affinity mask, so `taskset` and job
// objects are obeyed, lowered by SetParallelThreadLimit.
int ParallelThreadCount();
// Caps ParallelThreadCount (0 lifts the cap). For benchmarks that compare
// thread counts in one run; results never depend on it.
void SetParallelThreadLimit(int threads);
// Calls body(begin, end) on disjoint sub-ranges of [0, count), in parallel when
// count is at least minChunk * 2. Runs inline for small counts or a single core.
// The sub-range that starts at 0 always runs on the calling thread, first.
// Safe to call from several threads at once and from inside a body (the
// caller works on its own call's sub-ranges while it waits, so a nested call
// cannot deadlock).
// An exception thrown by body (std::bad_alloc from a chunk's scratch buffer,
// say) never ends the process: once every started chunk has returned, the
// first one caught is rethrown here, and chunks not yet begun are skipped.
void ParallelFor(int64_t count, int64_t minChunk, const std::function<void(int64_t, int64_t)>& body);
