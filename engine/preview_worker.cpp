#include "engine/preview_worker.h"

#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

PreviewWorker::PreviewWorker()
    : PreviewWorker([](const RemovalRequest& request, const std::atomic<bool>& cancelled, SoftMask& mask) {
          if (!request.image) {
              mask.clear();
              return true;
          }
          return ComputeRemovalMask(*request.image, request, request, mask, &cancelled);
      }) {}

PreviewWorker::PreviewWorker(Job job) : job_(std::move(job)) {}

PreviewWorker::~PreviewWorker() { Stop(); }

bool PreviewWorker::Start(Receiver receiver) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopRequested_ || thread_.joinable()) return false;
    }
    try {
        receiver_ = std::move(receiver);
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void PreviewWorker::SetJob(Job job) {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
}

void PreviewWorker::Submit(RemovalRequest&& request) {
    RemovalRequest replaced;  // freed after the lock is released
    bool queued = true;
    const uint64_t generation = request.generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (request.apply) {
            try {
                applies_.push_back(std::move(request));
            } catch (const std::bad_alloc&) {
                queued = false;
            }
            if (queued) {
                replaced = std::move(preview_);
                preview_ = RemovalRequest{};
                previewPending_ = false;
            }
        } else {
            replaced = std::move(preview_);
            preview_ = std::move(request);
            previewPending_ = true;
        }
        // Only a preview in progress gives way; an apply always runs to its end.
        if (queued && running_ && !runningApply_) cancelled_.exchange(true);
    }
    wakeup_.notify_one();
    request = RemovalRequest{};
    // An apply that found no room still gets its answer, so the shell is not
    // left waiting for it.
    if (!queued) {
        auto failed = std::unique_ptr<RemovalResult>(new (std::nothrow) RemovalResult);
        if (failed && receiver_) {
            try {
                failed->generation = generation;
                failed->apply = true;
                failed->error = "Out of memory";
                receiver_(std::move(failed));
            } catch (...) {
            }
        }
    }
}

void PreviewWorker::CancelApplies() {
    std::deque<RemovalRequest> dropped;  // freed after the lock is released
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(applies_);
        if (running_ && runningApply_) cancelled_.exchange(true);
    }
}

void PreviewWorker::Discard(std::shared_ptr<const void> block) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopRequested_ && thread_.joinable()) {
            try {
                discards_.push_back(std::move(block));
            } catch (const std::bad_alloc&) {
                // No room to hand it over: it is freed here, below.
            }
        }
    }
    wakeup_.notify_one();
}

void PreviewWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
        cancelled_.exchange(true);
    }
    wakeup_.notify_one();
    // Joining itself would deadlock; the thread ends on its own after this call.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool PreviewWorker::StopRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopRequested_;
}

void PreviewWorker::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wakeup_.wait(lock,
                     [this] { return stopRequested_ || !applies_.empty() || previewPending_ || !discards_.empty(); });
        if (!discards_.empty()) {
            std::vector<std::shared_ptr<const void>> blocks;
            blocks.swap(discards_);
            lock.unlock();
            blocks.clear();
            lock.lock();
            continue;
        }
        if (stopRequested_) return;
        RemovalRequest request;
        if (!applies_.empty()) {
            request = std::move(applies_.front());
            applies_.pop_front();
        } else {
            request = std::move(preview_);
            preview_ = RemovalRequest{};
            previewPending_ = false;
        }
        running_ = true;
        runningApply_ = request.apply;
        cancelled_.exchange(false);
        Job job = job_;
        lock.unlock();
        RunJob(job, request);
        request = RemovalRequest{};  // let go of the image before waiting again
        job = nullptr;
        lock.lock();
        running_ = false;
        runningApply_ = false;
    }
}

void PreviewWorker::RunJob(const Job& job, const RemovalRequest& request) {
    // Nothing may escape the thread. A job that fails (most often for want of
    // memory on a huge image) is reported with its reason, so the shell can
    // tell the user rather than do nothing; the worker goes on with the next.
    std::string error;
    try {
        auto result = std::make_unique<RemovalResult>();
        if (!job || !job(request, cancelled_, result->mask)) return;
        result->generation = request.generation;
        result->apply = request.apply;
        receiver_(std::move(result));
        return;
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Removal failed";
    }
    if (cancelled_.load()) return;  // abandoned anyway: nobody waits for it
    try {
        auto failed = std::make_unique<RemovalResult>();
        failed->generation = request.generation;
        failed->apply = request.apply;
        failed->error = error.empty() ? std::string("Removal failed") : error;
        receiver_(std::move(failed));
    } catch (...) {
        // Not even the report fits: the result is lost.
    }
}
