// The one background thread that computes removal masks. Applies (Auto Remove,
// wand clicks) wait in a queue and each runs to its end, in the order
// submitted; previews share one slot where a newer one replaces a waiting one.
// A preview runs only when no apply waits, and a newer preview or an apply
// abandons the preview in progress at its next stage boundary; nothing but
// CancelApplies or Stop abandons an apply. Each finished result, or the
// failure of a job, goes to the receiver the worker was started with.
// Portable: the Windows program's receiver posts the result to its main window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/image.h"
#include "engine/removal_pipeline.h"

// One job: the settings and the target of a removal, the image it reads, and
// what the shell needs to place the answer. The image is shared and never
// written, so requests of an unedited document all read one copy.
struct RemovalRequest : RemovalSettings, RemovalTarget {
    std::shared_ptr<const RgbaImage> image;
    uint64_t generation = 0;
    bool apply = false;  // false: preview
};

struct RemovalResult {
    uint64_t generation = 0;
    bool apply = false;
    SoftMask mask;
    // Set when the job failed ("Out of memory", or the failure's own text);
    // the mask is then empty.
    std::string error;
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
    // Replaces the job from the next request taken on.
    void SetJob(Job job);
    // Moves the request in (no pixel copy); the caller's request is left empty.
    // An apply joins the end of the queue, drops a waiting preview and abandons
    // a preview in progress (both were computed for the image before it). A
    // preview replaces a waiting preview and abandons one in progress, and
    // waits while applies are queued or running.
    void Submit(RemovalRequest&& request);
    // Drops the queued applies and abandons the one in progress at its next
    // stage boundary; no result of them is handed over. Previews are kept.
    void CancelApplies();
    // Lets the worker thread free a block the caller is done with (a stale
    // image copy), so the caller does not wait for the system to take it back.
    // Freed at once when no worker runs.
    void Discard(std::shared_ptr<const void> block);
    // Stops the thread and joins it; the stage in progress runs to its end. No
    // result is handed over after Stop returns. Further calls do nothing.
    void Stop();

    bool IsRunning() const { return thread_.joinable(); }
    bool StopRequested() const;

private:
    void Run();
    void RunJob(const Job& job, const RemovalRequest& request);

    Job job_;            // guarded by mutex_
    Receiver receiver_;  // written before the thread starts, only read afterwards
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    bool stopRequested_ = false;         // guarded by mutex_
    std::deque<RemovalRequest> applies_;  // guarded by mutex_; oldest first
    bool previewPending_ = false;        // guarded by mutex_
    RemovalRequest preview_;             // guarded by mutex_
    bool running_ = false;               // guarded by mutex_: a job is being computed
    bool runningApply_ = false;          // guarded by mutex_: and it is an apply
    std::vector<std::shared_ptr<const void>> discards_;  // guarded by mutex_
    // Set to abandon the job in progress; read by the job without the mutex.
    std::atomic<bool> cancelled_{false};
};
