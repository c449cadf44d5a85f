#include "engine/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

int ParallelThreadCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(std::min(n, 64u));
}

namespace {

// The first exception of any chunk, kept for the calling thread.
class FirstError {
public:
    void Keep(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = std::move(error);
        failed_.store(true, std::memory_order_relaxed);
    }
    bool Failed() const { return failed_.load(std::memory_order_relaxed); }
    void RethrowIfAny() {
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::mutex mutex_;
    std::exception_ptr error_;
    std::atomic<bool> failed_{false};
};

}  // namespace

void ParallelFor(int64_t count, int64_t minChunk, const std::function<void(int64_t, int64_t)>& body) {
    if (count <= 0) return;
    minChunk = std::max<int64_t>(1, minChunk);
    const int64_t threads = std::min<int64_t>(ParallelThreadCount(), count / minChunk);
    if (threads <= 1) {
        body(0, count);
        return;
    }
    FirstError error;
    auto run = [&body, &error](int64_t begin, int64_t end) noexcept {
        if (begin >= end || error.Failed()) return;
        try {
            body(begin, end);
        } catch (...) {
            error.Keep(std::current_exception());
        }
    };
    const int64_t chunk = (count + threads - 1) / threads;
    std::vector<std::thread> pool;
    int64_t startedTo = std::min(count, chunk);  // chunk 0 is this thread's
    try {
        pool.reserve(size_t(threads - 1));
        for (int64_t t = 1; t < threads && startedTo < count; ++t) {
            const int64_t b = t * chunk, e = std::min(count, b + chunk);
            pool.emplace_back(run, b, e);
            startedTo = e;
        }
    } catch (...) {
        // No thread (or no memory for one) to spare: the rest runs here.
    }
    run(0, std::min(count, chunk));
    run(startedTo, count);
    for (auto& t : pool) t.join();
    error.RethrowIfAny();
}
