// ParallelFor: every index once, and a chunk's exception reaches the caller
// only after all started chunks are done; nested calls and calls from several
// threads at once; the thread cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/parallel.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace {

struct Case {
    int64_t count, minChunk;
};
const Case kCases[] = {{0, 1}, {1, 1}, {7, 1}, {7, 100}, {1000, 3}, {1001, 1}, {99991, 64}};

TEST(ParallelFor, CoversEveryIndexExactlyOnce) {
    for (Case c : kCases) {
        std::vector<std::atomic<int>> hits(size_t(c.count));
        ParallelFor(c.count, c.minChunk, [&](int64_t b, int64_t e) {
            for (int64_t i = b; i < e; ++i) hits[size_t(i)].fetch_add(1);
        });
        for (int64_t i = 0; i < c.count; ++i) ASSERT_EQ(hits[size_t(i)].load(), 1) << c.count << " at " << i;
    }
}

// Throws from the chunk that holds index `thrower`; counts chunks entered and left.
struct ThrowingRun {
    int64_t thrower;
    std::atomic<int> entered{0}, left{0};
    void operator()(int64_t b, int64_t e) {
        entered.fetch_add(1);
        volatile int64_t sink = 0;
        for (int64_t i = b; i < e; ++i) sink = sink + i;  // some work so chunks overlap
        const bool throws = b <= thrower && thrower < e;
        left.fetch_add(1);
        if (throws) throw std::bad_alloc();
    }
};

TEST(ParallelFor, ChunkExceptionReachesCallerAfterAllChunksJoined) {
    const int64_t count = 1 << 20;
    // The first index runs on the calling thread, the last on a worker (when there is one).
    for (int64_t thrower : {int64_t(0), count / 2, count - 1}) {
        ThrowingRun run{thrower};
        EXPECT_THROW(ParallelFor(count, 1, [&](int64_t b, int64_t e) { run(b, e); }), std::bad_alloc)
            << "thrower " << thrower;
        EXPECT_EQ(run.entered.load(), run.left.load()) << "a chunk was still running at return";
        EXPECT_GE(run.entered.load(), 1);
    }
}

TEST(ParallelFor, FirstOfSeveralExceptionsKeepsItsType) {
    std::atomic<int> chunks{0};
    try {
        ParallelFor(1 << 16, 1, [&](int64_t b, int64_t) {
            chunks.fetch_add(1);
            throw std::runtime_error("chunk " + std::to_string(b));
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("chunk ", 0), 0u) << e.what();
    }
    EXPECT_GE(chunks.load(), 1);
    EXPECT_LE(chunks.load(), ParallelThreadCount());
}

TEST(ParallelFor, InlineRunPassesExceptionsThrough) {
    EXPECT_THROW(ParallelFor(5, 100, [](int64_t, int64_t) { throw std::bad_alloc(); }), std::bad_alloc);
    // After a failure the function works normally again.
    std::atomic<int64_t> sum{0};
    ParallelFor(1000, 1, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) sum.fetch_add(i);
    });
    EXPECT_EQ(sum.load(), 999 * 1000 / 2);
}

TEST(ParallelFor, TheFirstSubRangeRunsOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> firstOnCaller{false};
        ParallelFor(1 << 12, 1, [&](int64_t b, int64_t) {
            if (b == 0) firstOnCaller = std::this_thread::get_id() == caller;
        });
        ASSERT_TRUE(firstOnCaller.load()) << "round " << round;
    }
}

// Every body calls ParallelFor again; the inner calls may find every pool
// thread busy with the outer one and must still finish.
TEST(ParallelFor, NestedCallsFinishAndCoverEveryIndex) {
    const int64_t outer = 64, inner = 1000;
    std::vector<std::atomic<int>> hits(size_t(outer * inner));
    ParallelFor(outer, 1, [&](int64_t b, int64_t e) {
        for (int64_t o = b; o < e; ++o) {
            ParallelFor(inner, 7, [&](int64_t ib, int64_t ie) {
                for (int64_t i = ib; i < ie; ++i) hits[size_t(o * inner + i)].fetch_add(1);
            });
        }
    });
    for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << "at " << i;
}

// The removal worker and the window thread both call it, sometimes at once.
TEST(ParallelFor, CallsFromSeveralThreadsAtOnceStayApart) {
    constexpr int kCallers = 4;
    constexpr int64_t kCount = 20000;
    std::vector<std::vector<int>> hits(kCallers, std::vector<int>(size_t(kCount), 0));
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int round = 0; round < 20; ++round) {
                ParallelFor(kCount, 100, [&](int64_t b, int64_t e) {
                    for (int64_t i = b; i < e; ++i) ++hits[size_t(c)][size_t(i)];
                });
            }
        });
    }
    for (std::thread& t : callers) t.join();
    for (int c = 0; c < kCallers; ++c)
        for (int64_t i = 0; i < kCount; ++i) ASSERT_EQ(hits[size_t(c)][size_t(i)], 20) << c << " at " << i;
}

#ifdef __linux__
// `taskset -c 0,1` must give two threads, whatever the machine has.
TEST(ParallelFor, ThreadCountFollowsTheAffinityMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(ParallelThreadCount(), std::min(CPU_COUNT(&set), 64));
}
#endif

TEST(ParallelFor, TheThreadLimitCapsTheChunkCount) {
    const int machine = ParallelThreadCount();
    for (int limit : {1, 2, 3}) {
        SetParallelThreadLimit(limit);
        EXPECT_EQ(ParallelThreadCount(), std::min(limit, machine));
        std::atomic<int> chunks{0};
        ParallelFor(1 << 16, 1, [&](int64_t, int64_t) { chunks.fetch_add(1); });
        EXPECT_EQ(chunks.load(), std::min(limit, machine)) << "limit " << limit;
    }
    SetParallelThreadLimit(0);
    EXPECT_EQ(ParallelThreadCount(), machine);
}

}  // namespace
