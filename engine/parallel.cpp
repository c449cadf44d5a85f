#include "engine/parallel.h"

#include <algorithm>
#include <thread>
#include <vector>

int ParallelThreadCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(std::min(n, 64u));
}

void ParallelFor(int64_t count, int64_t minChunk, const std::function<void(int64_t, int64_t)>& body) {
    if (count <= 0) return;
    minChunk = std::max<int64_t>(1, minChunk);
    int64_t threads = std::min<int64_t>(ParallelThreadCount(), count / minChunk);
    if (threads <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads - 1));
    int64_t chunk = (count + threads - 1) / threads;
    try {
        for (int64_t t = 1; t < threads; ++t) {
            int64_t b = t * chunk, e = std::min(count, b + chunk);
            if (b >= e) break;
            pool.emplace_back([&body, b, e] { body(b, e); });
        }
    } catch (...) {
        // No thread to spare: what was not started runs here instead.
        int64_t started = int64_t(pool.size());
        body((started + 1) * chunk, count);
        body(0, std::min(count, chunk));
        for (auto& t : pool) t.join();
        return;
    }
    body(0, std::min(count, chunk));
    for (auto& t : pool) t.join();
}
