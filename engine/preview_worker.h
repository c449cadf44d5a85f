// The one background thread that computes removal masks. The main thread drops
// requests into a single slot (a newer one replaces a waiting one); the worker
// takes the latest and runs the removal pipeline on it, which abandons the job
// at the next stage boundary once a newer request or a stop has arrived, and
// hands each finished result to the receiver it was started with. Portable:
// the Windows program's receiver posts the result to its main window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/image.h"
#include "engine/removal_pipeline.h"

// One job: the settings and the target of a removal, the worker's own copy of
// the working pixels, and what the shell needs to place the answer.
struct RemovalRequest : RemovalSettings, RemovalTarget {
    RgbaImage image;
    uint64_t generation = 0;
    bool apply = false;  // false: preview
};

struct RemovalResult {
    uint64_t generation = 0;
    bool apply = false;
    SoftMask mask;
};

class PreviewWorker {
public:
    // Takes over a finished result; called on the worker thread. What it does
    // not keep is freed when it returns.
    using Receiver = std::function<void(std::unique_ptr<RemovalResult> result)>;
    // Computes the soft mask of one request, giving up (false) once cancelled
    // is set; the default runs ComputeRemovalMask. Replaceable for tests.
    using Job = std::function<bool(const RemovalRequest& request, const std::atomic<bool>& cancelled, SoftMask& mask)>;

    PreviewWorker();
    explicit PreviewWorker(Job job);
    ~PreviewWorker();  // stops and joins
    PreviewWorker(const PreviewWorker&) = delete;
    PreviewWorker& operator=(const PreviewWorker&) = delete;

    // Starts the thread. False when it is already running, was stopped, or the
    // thread cannot be created (then no worker exists and no removal can run).
    bool Start(Receiver receiver);
    // Moves the request into the slot (no pixel copy); the caller's request is
    // left empty. Marks any job in progress as superseded.
    void Submit(RemovalRequest&& request);
    // Stops the thread and joins it; the stage in progress runs to its end. No
    // result is handed over after Stop returns. Further calls do nothing.
    void Stop();

    bool IsRunning() const { return thread_.joinable(); }
    bool StopRequested() const;

private:
    void Run();
    void RunJob(const RemovalRequest& request);

    Job job_;
    Receiver receiver_;  // written before the thread starts, only read afterwards
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    bool stopRequested_ = false;  // guarded by mutex_
    bool pending_ = false;        // guarded by mutex_
    RemovalRequest slot_;         // guarded by mutex_
    std::atomic<bool> superseded_{false};
};
