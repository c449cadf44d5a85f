#include "engine/preview_worker.h"

#include <memory>
#include <new>
#include <system_error>
#include <utility>

PreviewWorker::PreviewWorker(RemovalSteps steps) : steps_(std::move(steps)) {}

PreviewWorker::~PreviewWorker() { Stop(); }

bool PreviewWorker::Start(Poster poster) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopRequested_ || thread_.joinable()) return false;
    }
    try {
        poster_ = std::move(poster);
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
        HardMask hard = steps_.hardMask(request);
        if (Superseded()) return;
        SoftMask soft = steps_.softMask(request, hard);
        if (Superseded()) return;
        if (request.edgeAware && request.colorRefine) {
            steps_.unmixColors(request, hard, soft);
            if (Superseded()) return;
        }
        hard = HardMask{};
        auto result = std::make_unique<RemovalResult>();
        result->generation = request.generation;
        result->apply = request.apply;
        result->mask = std::move(soft);
        const uint32_t message = ResultMessage(*result);
        if (poster_(message, result.get())) result.release();
    } catch (...) {
    }
}
