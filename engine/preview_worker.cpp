#include "engine/preview_worker.h"

#include <memory>
#include <new>
#include <system_error>
#include <utility>

PreviewWorker::PreviewWorker()
    : PreviewWorker([](const RemovalRequest& request, const std::atomic<bool>& cancelled, SoftMask& mask) {
          return ComputeRemovalMask(request.image, request, request, mask, &cancelled);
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

void PreviewWorker::Submit(RemovalRequest&& request) {
    RemovalRequest replaced;  // freed after the lock is released
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replaced = std::move(slot_);
        slot_ = std::move(request);
        pending_ = true;
        superseded_.exchange(true);
    }
    wakeup_.notify_one();
    request = RemovalRequest{};
}

void PreviewWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
        superseded_.exchange(true);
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
        wakeup_.wait(lock, [this] { return stopRequested_ || pending_; });
        if (stopRequested_) return;
        RemovalRequest request = std::move(slot_);
        slot_ = RemovalRequest{};
        pending_ = false;
        superseded_.exchange(false);
        lock.unlock();
        RunJob(request);
        request = RemovalRequest{};  // release the pixels before waiting again
        lock.lock();
    }
}

void PreviewWorker::RunJob(const RemovalRequest& request) {
    // Nothing may escape the thread: a job that runs out of memory (or fails
    // otherwise) is dropped and the worker goes on with the next request.
    try {
        auto result = std::make_unique<RemovalResult>();
        if (!job_(request, superseded_, result->mask)) return;
        result->generation = request.generation;
        result->apply = request.apply;
        receiver_(std::move(result));
    } catch (...) {
    }
}
