// The worker's concurrency is driven by gates the injected stages wait on, so
// every interleaving below is forced, never timed.
#include "engine/preview_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// Counts heap blocks of one watched size and notes when a watched block is
// freed, to show that Submit copies no pixels and a refused result is freed;
// can also refuse every allocation, to make thread creation fail.
namespace {
// Atomics, because the allocation functions below run on whichever thread allocates, the worker
// included. A watched size of 0 and a null watched block mean that nothing is watched.
std::atomic<size_t> gWatchedSize{0};
std::atomic<int> gWatchedSizeAllocations{0};
std::atomic<void*> gWatchedBlock{nullptr};
std::atomic<bool> gWatchedBlockFreed{false};
std::atomic<bool> gFailAllocations{false};

// A request for 0 bytes asks malloc for 1, since operator new must not return null, and it stays
// out of the count because 0 is the value for no watch.
void* CountedAllocate(size_t size) {
    if (gFailAllocations.load()) throw std::bad_alloc();
    if (size != 0 && size == gWatchedSize.load()) ++gWatchedSizeAllocations;
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void CountedFree(void* p) {
    // The address is compared before the free, since afterwards another thread could be given the
    // same address. The flag is never cleared here; a test resets it before setting a watch.
    if (p && p == gWatchedBlock.load()) gWatchedBlockFreed = true;
    std::free(p);
}
}  // namespace

// These replace the global operators, so allocations made by the engine and the standard
// containers are seen as well. The array and sized forms share the same pair of functions, which
// keeps each malloc matched with a free.
void* operator new(size_t size) { return CountedAllocate(size); }
void* operator new[](size_t size) { return CountedAllocate(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

namespace {

// Waits with a generous bound so a broken worker fails the test instead of
// hanging it; correct runs never come near the bound.
constexpr auto kBound = std::chrono::seconds(20);

// A one-way latch: once open it stays open, so a Wait that comes after Open returns at once and it
// does not matter which thread arrives first. For the same reason one gate cannot hold a second
// time.
class Gate {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers both spurious wake-ups and a gate opened earlier. False means the
        // bound passed with the gate still closed.
        return cv_.wait_for(lock, kBound, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// What the worker did: the generations each step saw and what was posted.
class Journal {
public:
    // The list is one of this journal's own vectors; passing it in lets one lock and one condition
    // serve all of them.
    void Note(std::vector<uint64_t>& list, uint64_t generation) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            list.push_back(generation);
        }
        cv_.notify_all();
    }
    template <class Pred>
    bool WaitFor(Pred pred) {
        // The predicate runs with the mutex held, so it may read the lists but must not call Note
        // or WaitFor, which would lock the same mutex again.
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, kBound, [&] { return pred(*this); });
    }

    // The tests read these lists without the lock, which is why they do so after Stop has returned
    // and the worker no longer writes.
    std::vector<uint64_t> hardStarted;
    std::vector<uint64_t> softStarted;
    std::vector<uint64_t> unmixStarted;
    std::vector<uint64_t> posted;
    std::vector<bool> applies;
    std::vector<std::unique_ptr<RemovalResult>> results;  // taken over from the worker

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

std::shared_ptr<const RgbaImage> Plain(int32_t width, int32_t height, uint8_t value = 200) {
    auto image = std::make_shared<RgbaImage>();
    image->width = width;
    image->height = height;
    // The value fills all four channels, so the default is an even grey with alpha 200. The cast
    // comes first so that the product is computed in size_t and not in 32 bits.
    image->pixels.assign(size_t(width) * height * 4, value);
    return image;
}

// The default 5 x 3 gives masks of 15 elements, the count several tests check.
RemovalRequest MakeRequest(uint64_t generation, int32_t width = 5, int32_t height = 3, bool apply = false) {
    RemovalRequest request;
    request.image = Plain(width, height);
    request.generation = generation;
    request.apply = apply;
    return request;
}

// A job that runs the real pipeline with stages recording their calls; the
// hard stage of generation `holdGeneration` signals `entered` and then waits
// for `release`. The stages see the request's generation through the job.
struct Harness {
    // The job and the receiver capture this harness by pointer, so it must outlive the worker. The
    // tests declare it first, as locals are destroyed in reverse order.
    Journal journal;
    Gate entered;
    Gate release;
    // 0 holds nothing, as the tests number generations from 1. The two gates stay open once
    // opened, so a harness can hold one job.
    uint64_t holdGeneration = 0;
    uint64_t failGeneration = 0;   // that job's soft stage runs out of memory
    bool refuseResults = false;    // the receiver keeps nothing
    // Look on at a job's pixels before its hard stage, and at its soft mask after the soft stage.
    std::function<void(uint64_t generation, const RgbaImage& image)> onHard;
    std::function<void(uint64_t generation, const SoftMask& soft)> onSoft;

    RemovalStages Stages(uint64_t generation) {
        RemovalStages stages;
        stages.hardMask = [this, generation](const RgbaImage& image, const RemovalSettings&, const RemovalTarget&) {
            // Noted before the hold, so a job abandoned later still appears in hardStarted; its
            // absence from softStarted is what shows that it was abandoned.
            journal.Note(journal.hardStarted, generation);
            if (onHard) onHard(generation, image);
            if (generation == holdGeneration) {
                entered.Open();
                // The result is ignored: if a test never opens the gate, the stage goes on after
                // the bound and the thread can still end.
                release.Wait();
            }
            return HardMask(size_t(image.width) * size_t(image.height), 1);
        };
        stages.softMask = [this, generation](const RgbaImage&, const RemovalSettings&, const HardMask& hard) {
            journal.Note(journal.softStarted, generation);
            if (generation == failGeneration) throw std::bad_alloc();
            SoftMask soft(hard.size());
            for (size_t i = 0; i < hard.size(); ++i) soft[i] = hard[i] ? 1.0f : 0.0f;
            // The hook sees the finished mask. Since soft is returned by name, its buffer is built
            // in place or moved, and the address the hook saw stays that of the returned mask.
            if (onSoft) onSoft(generation, soft);
            return soft;
        };
        stages.unmixColors = [this, generation](const RgbaImage&, const HardMask&, SoftMask& soft) {
            journal.Note(journal.unmixStarted, generation);
            // The soft stage writes 0.0 or 1.0, so 0.5 in the first pixel shows that unmixing ran
            // and that its change reached the result.
            if (!soft.empty()) soft[0] = 0.5f;
        };
        return stages;
    }

    PreviewWorker::Job Job() {
        return [this](const RemovalRequest& r, const std::atomic<bool>& cancelled, SoftMask& mask) {
            // Built anew for each request so that the stages carry its generation. The request is
            // passed twice below because it serves as both the settings and the target.
            const RemovalStages stages = Stages(r.generation);
            return ComputeRemovalMask(*r.image, r, r, mask, &cancelled, &stages);
        };
    }

    PreviewWorker::Receiver Receiver() {
        return [this](std::unique_ptr<RemovalResult> result) {
            // Read first, because moving the result into the journal leaves this pointer empty.
            const uint64_t generation = result->generation;
            if (!refuseResults) {
                std::lock_guard<std::mutex> lock(resultsMutex);
                journal.applies.push_back(result->apply);
                journal.results.push_back(std::move(result));
            }
            // Noted last, so a test woken by WaitPosted finds the result already stored. A refused
            // result is still alive at this point and goes away after the receiver is done.
            journal.Note(journal.posted, generation);
        };
    }

    bool WaitPosted(size_t n) {
        // At least n, so a further post cannot make the wait miss its moment; the tests compare
        // the exact list after Stop, which exposes surplus posts.
        return journal.WaitFor([n](Journal& j) { return j.posted.size() >= n; });
    }

    std::mutex resultsMutex;
};

// Bounded wait for a condition another thread sets, checked with yields.
template <class Pred>
bool SpinUntil(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(PreviewWorker, ThreeSubmissionsWhileBusyGiveOneResultWithTheLast) {
    Harness h;
    h.holdGeneration = 1;
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest first = MakeRequest(1);
    worker.Submit(std::move(first));
    // Job 1 must be inside its hard stage before the others arrive. Otherwise it could be replaced
    // while still waiting, and hardStarted would be {4} instead of {1, 4}.
    ASSERT_TRUE(h.entered.Wait());
    for (uint64_t g = 2; g <= 4; ++g) {
        RemovalRequest r = MakeRequest(g);
        worker.Submit(std::move(r));
    }
    h.release.Open();
    ASSERT_TRUE(h.WaitPosted(1));
    worker.Stop();

    EXPECT_EQ(h.journal.posted, (std::vector<uint64_t>{4}));
    EXPECT_EQ(h.journal.hardStarted, (std::vector<uint64_t>{1, 4}));  // 2 and 3 never computed
    EXPECT_EQ(h.journal.softStarted, (std::vector<uint64_t>{4}));     // 1 dropped at its first checkpoint
    ASSERT_EQ(h.journal.results.size(), 1u);
    EXPECT_EQ(h.journal.results[0]->generation, 4u);
    EXPECT_EQ(h.journal.results[0]->mask.size(), 15u);
}

TEST(PreviewWorker, SubmissionAfterAPostedResultGivesASecondResult) {
    Harness h;
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest preview = MakeRequest(1);
    worker.Submit(std::move(preview));
    // The first result has to be out before the apply is submitted, because an apply abandons a
    // preview in progress.
    ASSERT_TRUE(h.WaitPosted(1));
    RemovalRequest apply = MakeRequest(2);
    apply.apply = true;
    worker.Submit(std::move(apply));
    ASSERT_TRUE(h.WaitPosted(2));
    worker.Stop();

    EXPECT_EQ(h.journal.posted, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(h.journal.applies, (std::vector<bool>{false, true}));
    EXPECT_FALSE(h.journal.results[0]->apply);
    EXPECT_TRUE(h.journal.results[1]->apply);
}

TEST(PreviewWorker, ColourUnmixingRunsOnlyForEdgeAwareWithColourRefine) {
    Harness h;
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    const struct { bool edgeAware, colorRefine; } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    uint64_t g = 0;
    for (const auto& c : cases) {
        // The cases become generations 1 to 4, and each result is awaited so that the next preview
        // does not replace it. Case 4 alone has both flags set, so unmixStarted is {4} and the 0.5
        // appears at results index 3.
        RemovalRequest r = MakeRequest(++g);
        r.edgeAware = c.edgeAware;
        r.colorRefine = c.colorRefine;
        worker.Submit(std::move(r));
        ASSERT_TRUE(h.WaitPosted(g));
    }
    worker.Stop();
    EXPECT_EQ(h.journal.unmixStarted, (std::vector<uint64_t>{4}));
    EXPECT_FLOAT_EQ(h.journal.results[3]->mask[0], 0.5f);
    EXPECT_FLOAT_EQ(h.journal.results[2]->mask[0], 1.0f);
}

TEST(PreviewWorker, StopWhileWaitingReturnsAndASecondStopDoesNothing) {
    Harness h;
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    // A request after Stop is never computed, and the worker cannot restart.
    RemovalRequest late = MakeRequest(1);
    worker.Submit(std::move(late));
    // Stop is final, unlike a Start that failed, which may be repeated.
    EXPECT_FALSE(worker.Start(h.Receiver()));
    EXPECT_TRUE(h.journal.hardStarted.empty());
    EXPECT_TRUE(h.journal.posted.empty());
}

TEST(PreviewWorker, StopWhileComputingFinishesTheStepAndPostsNothing) {
    Harness h;
    h.holdGeneration = 1;
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest r = MakeRequest(1);
    worker.Submit(std::move(r));
    ASSERT_TRUE(h.entered.Wait());

    std::atomic<bool> stopReturned{false};
    // Stop blocks until the running stage ends. Called on the test's own thread, it would wait for
    // a gate that this thread has yet to open.
    std::thread stopper([&] {
        worker.Stop();
        stopReturned = true;
    });
    // The gate may open only once the stop has been requested; otherwise the job could pass its
    // checkpoint and start the soft stage.
    ASSERT_TRUE(SpinUntil([&] { return worker.StopRequested(); }));
    EXPECT_FALSE(stopReturned.load());  // still blocked: the hard step has not ended
    h.release.Open();
    stopper.join();
    EXPECT_TRUE(stopReturned.load());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(h.journal.hardStarted, (std::vector<uint64_t>{1}));
    EXPECT_TRUE(h.journal.softStarted.empty());
    EXPECT_TRUE(h.journal.posted.empty());
}

TEST(PreviewWorker, AJobThatFailsIsReportedWithItsReasonAndTheWorkerGoesOn) {
    for (bool apply : {true, false}) {
        Harness h;
        h.failGeneration = 1;
        PreviewWorker worker(h.Job());
        ASSERT_TRUE(worker.Start(h.Receiver()));
        RemovalRequest failing = MakeRequest(1, 5, 3, apply);
        worker.Submit(std::move(failing));
        // Waiting here keeps the second request from cancelling the first when both are previews,
        // which would lose the error.
        ASSERT_TRUE(h.WaitPosted(1));
        RemovalRequest next = MakeRequest(2, 5, 3, apply);
        worker.Submit(std::move(next));
        ASSERT_TRUE(h.WaitPosted(2));
        worker.Stop();
        EXPECT_EQ(h.journal.posted, (std::vector<uint64_t>{1, 2})) << apply;
        ASSERT_EQ(h.journal.results.size(), 2u);
        // The bad_alloc from the soft stage comes back as text in a posted result with an empty
        // mask, for previews as well as applies, so the receiver hears of each request in this
        // test.
        EXPECT_EQ(h.journal.results[0]->error, "Out of memory");
        EXPECT_EQ(h.journal.results[0]->apply, apply);
        EXPECT_TRUE(h.journal.results[0]->mask.empty());
        EXPECT_TRUE(h.journal.results[1]->error.empty());
        EXPECT_EQ(h.journal.results[1]->mask.size(), 15u);
    }
}

TEST(PreviewWorker, AppliesAreNeverDroppedAndRunInOrderBeforeAWaitingPreview) {
    Harness h;
    h.holdGeneration = 1;
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest autoRemove = MakeRequest(1, 5, 3, true);
    worker.Submit(std::move(autoRemove));
    ASSERT_TRUE(h.entered.Wait());
    RemovalRequest wand = MakeRequest(2, 5, 3, true);
    // The injected stages ignore the target, so this changes nothing in the computation; what
    // counts here is that a second apply waits behind the first.
    wand.wand = true;
    worker.Submit(std::move(wand));
    // Preview 4 replaces preview 3 in the waiting slot while apply 1 is held and apply 2 is
    // queued. Three results are therefore due: 1, 2 and 4.
    for (uint64_t g : {3, 4}) {
        RemovalRequest preview = MakeRequest(g);
        worker.Submit(std::move(preview));
    }
    h.release.Open();
    ASSERT_TRUE(h.WaitPosted(3));
    worker.Stop();

    EXPECT_EQ(h.journal.posted, (std::vector<uint64_t>{1, 2, 4}));
    EXPECT_EQ(h.journal.applies, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(h.journal.hardStarted, (std::vector<uint64_t>{1, 2, 4})) << "the apply in progress was not abandoned";
    EXPECT_EQ(h.journal.softStarted, (std::vector<uint64_t>{1, 2, 4}));
}

TEST(PreviewWorker, AnApplyAbandonsThePreviewInProgressAndDropsTheWaitingOne) {
    Harness h;
    h.holdGeneration = 1;
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest running = MakeRequest(1);
    worker.Submit(std::move(running));
    ASSERT_TRUE(h.entered.Wait());
    RemovalRequest waiting = MakeRequest(2);
    worker.Submit(std::move(waiting));
    // At this point preview 1 is held in its hard stage and preview 2 waits. The apply makes both
    // pointless: 1 ends at its next checkpoint and 2 never starts, so 3 is the single post.
    RemovalRequest apply = MakeRequest(3, 5, 3, true);
    worker.Submit(std::move(apply));
    h.release.Open();
    ASSERT_TRUE(h.WaitPosted(1));
    worker.Stop();

    EXPECT_EQ(h.journal.posted, (std::vector<uint64_t>{3}));
    EXPECT_EQ(h.journal.hardStarted, (std::vector<uint64_t>{1, 3}));
    EXPECT_EQ(h.journal.softStarted, (std::vector<uint64_t>{3}));
}

TEST(PreviewWorker, CancelAppliesDropsTheQueueAbandonsTheRunningOneAndKeepsThePreview) {
    Harness h;
    h.holdGeneration = 1;
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest running = MakeRequest(1, 5, 3, true);
    worker.Submit(std::move(running));
    ASSERT_TRUE(h.entered.Wait());
    RemovalRequest queued = MakeRequest(2, 5, 3, true);
    worker.Submit(std::move(queued));
    RemovalRequest preview = MakeRequest(3);
    worker.Submit(std::move(preview));
    // Called while apply 1 is still held, so the cancellation is in place before its hard stage
    // ends. Apply 2 leaves the queue without starting, and preview 3 is untouched.
    worker.CancelApplies();
    h.release.Open();
    ASSERT_TRUE(h.WaitPosted(1));
    worker.Stop();

    EXPECT_EQ(h.journal.posted, (std::vector<uint64_t>{3}));
    EXPECT_EQ(h.journal.hardStarted, (std::vector<uint64_t>{1, 3}));
    EXPECT_EQ(h.journal.softStarted, (std::vector<uint64_t>{3})) << "the cancelled apply stopped at its checkpoint";
}

TEST(PreviewWorker, ResultTheReceiverDoesNotKeepIsFreed) {
    Harness h;
    h.refuseResults = true;
    std::atomic<const float*> maskBlock{nullptr};
    // The hook runs for both requests, so the watch moves on to the second mask. The freed flag
    // stays set once a watched block has gone, and maskBlock proves that the hook ran at all.
    h.onSoft = [&](uint64_t, const SoftMask& soft) {
        maskBlock = soft.data();
        gWatchedBlock = const_cast<float*>(soft.data());
    };
    gWatchedBlockFreed = false;
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest refused = MakeRequest(1, 7, 5);
    worker.Submit(std::move(refused));
    ASSERT_TRUE(h.WaitPosted(1));
    RemovalRequest next = MakeRequest(2);
    worker.Submit(std::move(next));  // the worker goes on after a result that was not kept
    // The first post is noted before the refused mask is released, so checking right after it
    // would be a race. A second post shows that the worker has moved past the first result.
    ASSERT_TRUE(h.WaitPosted(2));
    worker.Stop();
    // The watch ends here, as the allocator may hand the same address to an unrelated block later.
    gWatchedBlock = nullptr;
    EXPECT_NE(maskBlock.load(), nullptr);
    EXPECT_TRUE(gWatchedBlockFreed.load());
    EXPECT_EQ(h.journal.posted, (std::vector<uint64_t>{1, 2}));
}

TEST(PreviewWorker, SubmitMovesThePixelsWithoutCopying) {
    Harness h;
    h.holdGeneration = 1;
    std::atomic<const uint8_t*> seenPixels{nullptr};
    h.onHard = [&](uint64_t generation, const RgbaImage& image) {
        if (generation == 2) {
            seenPixels = image.pixels.data();
            gWatchedSize = 0;  // the float mask made next has the same byte count
        }
    };
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest blocker = MakeRequest(1);
    worker.Submit(std::move(blocker));
    ASSERT_TRUE(h.entered.Wait());

    // An odd size no other block in this program has.
    const int32_t width = 211;
    const int32_t height = 97;
    RemovalRequest request = MakeRequest(2, width, height);
    const uint8_t* pixels = request.image->pixels.data();
    // Set after MakeRequest, whose own pixel buffer has this size and would be counted: 211 * 97 *
    // 4 = 81868 bytes. From here until the hard stage of generation 2, a copy of the pixels would
    // raise the count.
    gWatchedSize = size_t(width) * height * 4;
    gWatchedSizeAllocations = 0;
    worker.Submit(std::move(request));
    EXPECT_EQ(request.image, nullptr);
    h.release.Open();
    ASSERT_TRUE(h.WaitPosted(1));
    worker.Stop();

    // The saved pointer is compared and not read through, as the image may already be gone.
    EXPECT_EQ(seenPixels.load(), pixels);  // the same buffer reached the computation
    EXPECT_EQ(gWatchedSizeAllocations.load(), 0);
}

TEST(PreviewWorker, ReplacedRequestIsFreedAtOnceSoAtMostTwoExist) {
    Harness h;
    h.holdGeneration = 1;
    PreviewWorker worker(h.Job());
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest busy = MakeRequest(1);
    worker.Submit(std::move(busy));
    ASSERT_TRUE(h.entered.Wait());

    RemovalRequest waiting = MakeRequest(2, 9, 7);
    gWatchedBlockFreed = false;
    // The address is taken while the request still owns the image. Submit must also leave no
    // reference in the local request, or the shared buffer would survive its replacement and the
    // later check would fail.
    gWatchedBlock = const_cast<uint8_t*>(waiting.image->pixels.data());
    worker.Submit(std::move(waiting));
    EXPECT_FALSE(gWatchedBlockFreed.load());  // held in the slot
    RemovalRequest newest = MakeRequest(3);
    worker.Submit(std::move(newest));
    EXPECT_TRUE(gWatchedBlockFreed.load());   // the one it replaced is gone before Submit returns
    gWatchedBlock = nullptr;
    h.release.Open();
    ASSERT_TRUE(h.WaitPosted(1));
    worker.Stop();
    EXPECT_EQ(h.journal.posted, (std::vector<uint64_t>{3}));
}

// Blue with a red bar in the middle, 7 x 5: the bar is kept, the blue removed.
RemovalRequest RedBarOnBlue(uint64_t generation) {
    RemovalRequest request = MakeRequest(generation, 7, 5);
    auto image = std::make_shared<RgbaImage>(*request.image);
    // The request holds a pointer to const pixels, so the loop writes through the local non-const
    // pointer, which shares the same copy.
    request.image = image;
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            uint8_t* p = &image->pixels[(size_t(y) * 7 + x) * 4];
            const bool red = y == 2 && x >= 2 && x <= 4;
            p[0] = red ? 230 : 10;
            p[1] = 20;
            p[2] = red ? 15 : 240;
            p[3] = 255;
        }
    }
    request.params.cleanup = false;
    request.featherRadius = 0;  // the hard mask as 0.0 and 1.0
    return request;
}

TEST(PreviewWorker, RealPipelineRemovesTheBorderColourOrTheClickedRegion) {
    Harness h;
    // No job is passed in, so the worker runs its own pipeline; the harness serves here as the
    // receiver and its stages are not used.
    PreviewWorker worker;
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest automatic = RedBarOnBlue(1);
    worker.Submit(std::move(automatic));
    ASSERT_TRUE(h.WaitPosted(1));
    RemovalRequest wand = RedBarOnBlue(2);
    wand.apply = true;
    wand.wand = true;
    // Column 3, row 2 is the middle of the red bar, so the wand selects the bar where the
    // automatic mask selects the background.
    wand.wandX = 3;
    wand.wandY = 2;
    worker.Submit(std::move(wand));
    ASSERT_TRUE(h.WaitPosted(2));
    worker.Stop();

    ASSERT_EQ(h.journal.results.size(), 2u);
    const SoftMask& autoMask = h.journal.results[0]->mask;
    const SoftMask& wandMask = h.journal.results[1]->mask;
    ASSERT_EQ(autoMask.size(), 35u);
    ASSERT_EQ(wandMask.size(), 35u);
    for (size_t i = 0; i < 35; ++i) {
        // Index i is row i / 7 and column i % 7, so the bar is at 16, 17 and 18: 17 / 7 = 2 and 17
        // % 7 = 3. The two masks must be exact opposites.
        const bool red = i / 7 == 2 && i % 7 >= 2 && i % 7 <= 4;
        EXPECT_EQ(autoMask[i], red ? 0.0f : 1.0f) << "pixel " << i;
        EXPECT_EQ(wandMask[i], red ? 1.0f : 0.0f) << "pixel " << i;
    }
    EXPECT_EQ(h.journal.applies, (std::vector<bool>{false, true}));
}

TEST(PreviewWorker, StartReportsAThreadThatCannotBeCreated) {
    Harness h;
    PreviewWorker worker(h.Job());
    // The worker is built before allocations start to fail, so that Start is what meets the
    // failure. The receiver is made inside this window, but its lambda captures one pointer, which
    // std::function commonly stores without allocating.
    gFailAllocations = true;
    const bool started = worker.Start(h.Receiver());
    // Switched back before the checks, because the switch affects the whole program and the test
    // framework allocates too.
    gFailAllocations = false;
    EXPECT_FALSE(started);
    EXPECT_FALSE(worker.IsRunning());
    // Nothing half-made is left behind: a later start works normally.
    ASSERT_TRUE(worker.Start(h.Receiver()));
    RemovalRequest r = MakeRequest(1);
    worker.Submit(std::move(r));
    ASSERT_TRUE(h.WaitPosted(1));
    worker.Stop();
    EXPECT_EQ(h.journal.posted, (std::vector<uint64_t>{1}));
}

}  // namespace
