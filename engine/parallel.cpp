#include "engine/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/processors.h"

namespace {

constexpr int kMaxThreads = 64;

int MachineThreadCount() {
    static const int count = [] {
        int n = ProcessAffinityCount();
        if (n <= 0) n = int(std::thread::hardware_concurrency());
        return std::clamp(n, 1, kMaxThreads);
    }();
    return count;
}

std::atomic<int> gThreadLimit{0};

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

// One ParallelFor call: chunks claimed in order from one counter by the
// caller and by whichever pool threads join it. Lives on the caller's stack;
// the pool touches it only while it is listed or a worker is inside it.
struct Job {
    const std::function<void(int64_t, int64_t)>* body = nullptr;
    int64_t count = 0;
    int64_t chunk = 0;
    int64_t chunks = 0;
    std::atomic<int64_t> next{1};  // chunk 0 is the caller's
    FirstError error;
    // Guarded by the pool's mutex.
    bool listed = false;
    int workers = 0;
    std::condition_variable workersLeft;

    bool Exhausted() const { return next.load(std::memory_order_relaxed) >= chunks || error.Failed(); }

    void Run(int64_t c) noexcept {
        const int64_t begin = c * chunk, end = std::min(count, begin + chunk);
        if (begin >= end) return;
        try {
            (*body)(begin, end);
        } catch (...) {
            error.Keep(std::current_exception());
        }
    }

    void RunClaimed() noexcept {
        while (!error.Failed()) {
            const int64_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks) return;
            Run(c);
        }
    }
};

// Threads that sleep on a condition variable until a job is listed; one
// fewer than the machine's count, since every caller works too.
class Pool {
public:
    static Pool& Instance() {
        static Pool pool;
        return pool;
    }
    // Set once the pool is gone at exit; later calls run inline.
    static bool Gone() { return gone_.load(std::memory_order_acquire); }

    bool HasWorkers() const { return !threads_.empty(); }

    // Lists the job and wakes a first sleeping thread. False when the list
    // cannot grow: the caller then runs every chunk itself.
    bool Publish(Job& job) {
        int64_t wake = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            try {
                jobs_.push_back(&job);
            } catch (...) {
                return false;
            }
            job.listed = true;
            wake = WakeCount(job, 1);
        }
        for (int64_t i = 0; i < wake; ++i) wake_.notify_one();
        return true;
    }

    // Takes the job off the list and waits for the threads inside it to leave.
    void Retire(Job& job) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (job.listed) Unlist(job);
        job.workersLeft.wait(lock, [&] { return job.workers == 0; });
    }

    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
        gone_.store(true, std::memory_order_release);
    }

private:
    Pool() {
        const int workers = MachineThreadCount() - 1;
        try {
            jobs_.reserve(16);
            threads_.reserve(size_t(workers));
            for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkerLoop(); });
        } catch (...) {
            // Fewer threads (or none): callers do the rest of the work themselves.
        }
    }

    // Threads to wake for a job while chunks are left to claim: one for a
    // caller, two for each thread that joins. A wake-up costs the waker
    // several microseconds, so the caller of an empty or tiny job is done
    // long before most threads are up, and a big job has every thread at work
    // after a few rounds.
    int64_t WakeCount(const Job& job, int64_t fanOut) const {
        const int64_t left = job.chunks - job.next.load(std::memory_order_relaxed);
        return std::min<int64_t>({fanOut, left, sleeping_});
    }

    void Unlist(Job& job) {
        jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
        job.listed = false;
    }

    // The oldest listed job with chunks left; exhausted ones are dropped.
    Job* NextJob() {
        while (!jobs_.empty()) {
            Job* job = jobs_.front();
            if (!job->Exhausted()) return job;
            Unlist(*job);
        }
        return nullptr;
    }

    void WorkerLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        bool wokeOthers = false;
        for (;;) {
            Job* job = NextJob();
            if (!job) {
                if (stop_) return;
                ++sleeping_;
                wake_.wait(lock);
                --sleeping_;
                wokeOthers = false;
                continue;
            }
            // Wake-ups first, before this thread claims anything: meanwhile
            // the caller of a tiny job finishes it alone and need not wait for
            // this thread to leave.
            if (!wokeOthers) {
                wokeOthers = true;
                if (const int64_t wake = WakeCount(*job, 2); wake > 0) {
                    lock.unlock();
                    for (int64_t i = 0; i < wake; ++i) wake_.notify_one();
                    lock.lock();
                    continue;
                }
            }
            // A chunk is claimed before the thread counts as inside the job,
            // so a caller never waits for a thread that found nothing to do.
            const int64_t chunk = job->next.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= job->chunks) continue;  // dropped on the next look
            ++job->workers;
            lock.unlock();
            job->Run(chunk);
            job->RunClaimed();
            lock.lock();
            // Under the lock: once it is released the caller may return and
            // the job is gone.
            if (--job->workers == 0) job->workersLeft.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Job*> jobs_;
    int64_t sleeping_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
    static inline std::atomic<bool> gone_{false};
};

}  // namespace

int ParallelThreadCount() {
    const int limit = gThreadLimit.load(std::memory_order_relaxed);
    const int machine = MachineThreadCount();
    return limit > 0 ? std::min(limit, machine) : machine;
}

void SetParallelThreadLimit(int threads) { gThreadLimit.store(std::max(0, threads), std::memory_order_relaxed); }

void ParallelFor(int64_t count, int64_t minChunk, const std::function<void(int64_t, int64_t)>& body) {
    if (count <= 0) return;
    minChunk = std::max<int64_t>(1, minChunk);
    const int64_t threads = std::min<int64_t>(ParallelThreadCount(), count / minChunk);
    if (threads <= 1 || Pool::Gone()) {
        body(0, count);
        return;
    }
    Pool& pool = Pool::Instance();
    if (!pool.HasWorkers()) {
        body(0, count);
        return;
    }
    Job job;
    job.body = &body;
    job.count = count;
    job.chunk = (count + threads - 1) / threads;
    job.chunks = (count + job.chunk - 1) / job.chunk;
    const bool published = pool.Publish(job);
    job.Run(0);
    job.RunClaimed();
    if (published) pool.Retire(job);
    job.error.RethrowIfAny();
}
