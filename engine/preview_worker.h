// The one background thread that computes removal masks. The main thread drops
// requests into a single slot (a newer one replaces a waiting one); the worker
// takes the latest, computes hard mask, soft mask and optional colour unmixing,
// abandons the job at the checkpoint after each step once a newer request or a
// stop has arrived, and hands a finished result to a poster. Portable: the
// Windows program's poster posts the result to its main window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/auto_removal.h"
#include "engine/image.h"

// Message numbers of the two results (WM_APP + 1 and WM_APP + 2).
constexpr uint32_t kPreviewResultMessage = 0x8001;
constexpr uint32_t kApplyResultMessage = 0x8002;

struct RemovalRequest {
    RgbaImage image;              // the worker's own copy of the working pixels
    RemovalParams params;
    bool edgeAware = false;       // GuidedRefine instead of FeatherMask
    bool colorRefine = false;     // then UnmixEdgeColors; read only with edgeAware
    int32_t featherRadius = 1;
    uint64_t generation = 0;
    bool apply = false;           // false: preview
    bool wand = false;            // true: magic wand at (wandX, wandY)
    int32_t wandX = 0;
    int32_t wandY = 0;
};

struct RemovalResult {
    uint64_t generation = 0;
    bool apply = false;
    SoftMask mask;
};

// kApplyResultMessage for an apply result, else kPreviewResultMessage.
inline uint32_t ResultMessage(const RemovalResult& result) {
    return result.apply ? kApplyResultMessage : kPreviewResultMessage;
}

// The three computing steps of a job; replaceable so tests can hold the worker
// inside a step or make one fail.
struct RemovalSteps {
    std::function<HardMask(const RemovalRequest&)> hardMask;
    std::function<SoftMask(const RemovalRequest&, const HardMask&)> softMask;
    std::function<void(const RemovalRequest&, const HardMask&, SoftMask&)> unmixColors;
};

// ComputeWandMask / ComputeAutoMask, GuidedRefine (eps 0.001) / FeatherMask,
// UnmixEdgeColors.
RemovalSteps DefaultRemovalSteps();

class PreviewWorker {
public:
    // Hands a heap result over (message, result). Returns true when the receiver
    // took ownership; on false the worker deletes the result.
    using Poster = std::function<bool(uint32_t message, RemovalResult* result)>;

    PreviewWorker();
    explicit PreviewWorker(RemovalSteps steps);
    ~PreviewWorker();  // stops and joins
    PreviewWorker(const PreviewWorker&) = delete;
    PreviewWorker& operator=(const PreviewWorker&) = delete;

    // Starts the thread. False when it is already running, was stopped, or the
    // thread cannot be created (then no worker exists and no removal can run).
    bool Start(Poster poster);
    // Moves the request into the slot (no pixel copy); the caller's request is
    // left empty. Marks any job in progress as superseded.
    void Submit(RemovalRequest&& request);
    // Stops the thread and joins it; the step in progress runs to its end. No
    // result is posted after Stop returns. Further calls do nothing.
    void Stop();

    bool IsRunning() const { return thread_.joinable(); }
    bool StopRequested() const;

private:
    void Run();
    void RunJob(const RemovalRequest& request);
    bool Superseded() const { return superseded_.load(); }

    RemovalSteps steps_;
    Poster poster_;  // written before the thread starts, only read afterwards
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    bool stopRequested_ = false;  // guarded by mutex_
    bool pending_ = false;        // guarded by mutex_
    RemovalRequest slot_;         // guarded by mutex_
    std::atomic<bool> superseded_{false};
};
