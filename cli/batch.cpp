/*
 * Plans, runs and reports a batch of background removals. RunCli parses the arguments, has
 * PlanBatch pair each input with an output or a refusal, clears stale temporary files and then
 * lets workers draw job indices from a shared counter. A worker estimates the memory of its job,
 * waits for room in the common budget, runs ProcessImage, gives the memory back and reports under
 * a lock. Planning ends before the first image is written, and the job list is only read once the
 * workers run.
 */
#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "base/file_util.h"
#include "base/utf8.h"
#include "engine/export_name.h"
#include "engine/fringe_cleaning.h"
#include "engine/image_formats.h"
#include "cli/wildcards.h"
#include "engine/export_options.h"
#include "engine/image_io.h"
#include "engine/parallel.h"
#include "engine/removal_pipeline.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Accepts both separators on every platform: "in/photo.jpg" gives "photo.jpg", a bare name comes
// back whole, and a path that ends in a separator gives an empty name.
std::wstring FileNamePart(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    wchar_t last = folder.back();
    if (last == L'/' || last == L'\\') return folder + name;
#ifdef _WIN32
    return folder + L"\\" + name;
#else
    return folder + L"/" + name;
#endif
}

// A spelling-independent key for paths that may not exist yet: the canonical
// form of the parent folder plus the name ("a.png", "./a.png" and the
// absolute path give one key; so does a folder reached through a link).
std::wstring PathKey(const std::wstring& path) {
    const fs::path p = NativePath(path);
    fs::path folder = p.parent_path();
    // A bare file name has an empty parent, which stands for the current folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    fs::path canonicalFolder = fs::canonical(folder, ec);
    // The canonical form needs an existing folder. This fallback resolves "." and ".." by text
    // alone, so links in such a path stay unresolved.
    if (ec) canonicalFolder = fs::absolute(folder, ec).lexically_normal();
    const fs::path key = canonicalFolder / p.filename();
#ifdef _WIN32
    std::wstring text = key.wstring();
    // Windows file names normally ignore case, so "A.PNG" and "a.png" have to give one key.
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return wchar_t(towlower(c)); });
    return text;
#else
    return Utf8ToWidePath(key.string());
#endif
}

// The same file by identity (a link, a hard link) or by key.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    std::error_code ec;
    bool same = fs::equivalent(NativePath(a), NativePath(b), ec);
    // The identity test can fail when a file does not exist, which is usual for an output; the
    // keys then decide alone.
    return (!ec && same) || PathKey(a) == PathKey(b);
}

// Something has the name: a file, a folder, or a link even if it leads nowhere.
bool NameTaken(const std::wstring& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(NativePath(path), ec));
}

// One "Auto Remove" or wand click through the removal pipeline, then applied
// to alpha as the main window does with an apply result.
void RemoveOnce(RgbaImage& image, const RemovalSettings& settings, const RemovalTarget& target) {
    SoftMask soft;
    ComputeRemovalMask(image, settings, target, soft);
    ApplyRemovalMask(image, soft);
}

// Working memory of one job beyond the file's bytes, by pixel count: the
// decoded image and the decoder's working copy, the masks, the OKLab image
// and the refinement planes. The size comes from the file's first bytes;
// anything but a regular file is not read here (the load refuses it).
uint64_t EstimateJobBytes(const std::wstring& input, const CliOptions& options) {
    ReadOpen opened = ReadOpen::Failed;
    ScopedFile file = OpenRegularFileForReading(input, opened);
    // An input that cannot be opened asks for no memory. ProcessImage still runs for it and
    // supplies the error message.
    if (!file) return 0;
    const int64_t size = OpenFileSize(file.get());
    const uint64_t fileBytes = size > 0 ? uint64_t(size) : 0;
    std::vector<uint8_t> head(size_t(1) << 18);
    // Cuts the 256 KiB buffer to the bytes really read, so a shorter file is not inspected
    // together with padding zeros.
    head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    ImageFileFacts facts;
    std::string error;
    InspectImageFile(head.data(), head.size(), facts, nullptr, error);
    // Widened before multiplying: 50000 x 50000 is 2.5 billion, more than a signed 32-bit integer
    // holds.
    const uint64_t pixels = uint64_t(facts.width) * uint64_t(facts.height);
    // For 4000 x 3000 pixels, 12 million, the base of 21 bytes gives 252 MB. A perceptual
    // comparison raises it to 33 bytes and 396 MB, and edge-aware refinement on top of that to 53
    // bytes and 636 MB. The size of the file is added to each.
    uint64_t perPixel = 12 + 9;
    // Several background colours are compared in OKLab too, so --multi-color needs that image even
    // without --perceptual.
    if (options.params.perceptual || options.params.colorCount >= 2) perPixel += 12;
    if (options.edgeAware) perPixel += 20;
    if (options.exportOptions.maskOnly) perPixel += 1;  // the alpha plane
    else if (options.exportOptions.bleed) perPixel += 2;
    return fileBytes + pixels * perPixel;
}

// Lets jobs start while their estimated memory fits; one job may always run.
class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t limit) : limit_(limit) {}
    void Acquire(uint64_t bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        // With a limit of 12 GB and 10 GB in use, a job of 2 GB starts and one of 3 GB waits. A
        // job larger than the whole limit starts once nothing else runs; without that clause it
        // would wait forever. A limit of 0 means the memory size is unknown and turns the check
        // off.
        freed_.wait(lock, [&] { return running_ == 0 || limit_ == 0 || used_ + bytes <= limit_; });
        used_ += bytes;
        ++running_;
    }
    void Release(uint64_t bytes) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Must be the same number that was acquired: the counter is unsigned, and subtracting
            // more would wrap it to a huge value that blocks later jobs.
            used_ -= bytes;
            --running_;
        }
        // Wakes all waiters because their sizes differ. Waking just one could pick a job that
        // still does not fit while a smaller one sleeps on.
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    uint64_t limit_;
    uint64_t used_ = 0;
    int running_ = 0;
};

std::string Utf8(const std::wstring& s) { return WideToUtf8Path(s); }

}  // namespace

// Paths stay UTF-16 inside; the file system sees them natively on Windows and
// as the UTF-8 bytes they came from elsewhere (no locale conversion).
fs::path NativePath(const std::wstring& path) {
#ifdef _WIN32
    return fs::path(path);
#else
    return fs::path(WideToUtf8Path(path));
#endif
}

namespace {

extern "C" void RemoveTemporariesAndStop(int signal) {
    RemoveTemporaryFilesInFlight();
    // The default action must be back before the signal is raised again, or the raise would lead
    // to this handler once more instead of ending the process.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void RemoveTemporariesOnStopSignals() {
    std::signal(SIGINT, RemoveTemporariesAndStop);
    std::signal(SIGTERM, RemoveTemporariesAndStop);
}

uint64_t PhysicalMemoryBytes() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in first.
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? uint64_t(status.ullTotalPhys) : 0;
#else
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 for a value it cannot tell, hence the sign checks before the conversion
    // to unsigned.
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
#endif
}

std::vector<BatchJob> PlanBatch(const CliOptions& options) {
    std::vector<BatchJob> jobs;
    for (const std::wstring& input : options.inputs) {
        BatchJob job;
        job.input = input;
        if (!options.outputFile.empty()) job.output = options.outputFile;
        else {
            const std::wstring name = DefaultExportName(input, options.exportOptions.maskOnly);
            // The input's own folder is dropped here, so a/photo.jpg and b/photo.jpg get the same
            // output in one --out-dir; the second pass below refuses the later of the two.
            job.output = options.outputDir.empty() ? name : JoinPath(options.outputDir, FileNamePart(name));
        }
        jobs.push_back(job);
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        BatchJob& job = jobs[i];
        const std::string out = Utf8(job.output);
        // Compares with every input, not just the job's own: given photo.jpg and photo-nobg.png,
        // the output of the first is the second. --overwrite does not lift this refusal.
        for (const std::wstring& input : options.inputs) {
            if (SameFile(job.output, input)) {
                job.refusal = "output " + out + " would replace an input";
                break;
            }
        }
        if (!job.refusal.empty()) continue;
        // Looks only at earlier jobs, so the first to claim a name keeps it. A job that was itself
        // refused still holds its claim.
        for (size_t k = 0; k < i; ++k) {
            if (SameFile(jobs[k].output, job.output)) {
                job.refusal = "output " + out + " is also the output of " + Utf8(jobs[k].input);
                break;
            }
        }
        if (!job.refusal.empty()) continue;
        if (!options.overwrite && NameTaken(job.output))
            job.refusal = "output " + out + " exists (use --overwrite to replace it)";
    }
    return jobs;
}

bool ProcessImage(const std::wstring& input, const std::wstring& output, const CliOptions& options,
                  std::string& error, StageTimes* times) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point mark = Clock::now();
    // Stores the time since the previous mark and moves the mark on, so stages follow each other
    // without gaps. A stage that is not reached keeps its 0.
    auto lap = [&](double StageTimes::*stage) {
        const Clock::time_point now = Clock::now();
        if (times) times->*stage = std::chrono::duration<double>(now - mark).count();
        mark = now;
    };
    // The workers run this on their own threads, where an escaping exception would end the whole
    // process. Turned into a message, it costs one image only.
    try {
        RgbaImage image;
        ColourDescription colour;
        // No source copy: only the window restores.
        if (!LoadImageFile(input, image, error, &colour)) return false;
        lap(&StageTimes::load);
        const RemovalSettings settings =
            MakeRemovalSettings(options.params, options.featherRadius, options.edgeAware, options.grow);
        if (options.autoRemove) RemoveOnce(image, settings, RemovalTarget{});
        // Each click works on the image as the automatic removal and the earlier clicks left it,
        // so their order can matter.
        for (auto [x, y] : options.wandClicks) RemoveOnce(image, settings, RemovalTarget{true, x, y});
        lap(&StageTimes::removal);
        if (options.cleanFringe) CleanColorFringe(image);
        const std::vector<uint8_t> mask = ApplyExportOptions(image, options.exportOptions);
        lap(&StageTimes::exporting);
        SaveOptions save;
        if (options.exportOptions.maskOnly) {
            // The save options hold pointers, so the mask and the colour description must stay
            // alive until SavePng returns.
            save.greyPlane = &mask;
        } else if (!colour.Empty()) {
            save.description = &colour;
        }
        const bool saved = SavePng(output, image, error, save);
        lap(&StageTimes::save);
        return saved;
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
    } catch (const std::exception& e) {
        error = std::string("Unexpected failure: ") + e.what();
    }
    return false;
}

int RunCli(const std::vector<std::wstring>& args, const std::function<void(const std::string&)>& standardOut,
           const std::function<void(const std::string&)>& errorOut) {
    CliOptions options;
    std::string error;
    InputExpander expand;
#ifdef _WIN32
    // The Windows shells leave patterns to the program.
    expand = [](const std::wstring& argument) { return ExpandWildcardArgument(argument, true); };
#endif
    switch (ParseCliArgs(args, options, error, expand)) {
    case CliParse::Help:
        standardOut(CliHelpText());
        return 0;
    case CliParse::Error:
        errorOut("quillfen-cli: " + error + "\n" + CliUsageText());
        return 2;
    case CliParse::Run:
        break;
    }
    if (!options.outputDir.empty()) {
        std::error_code ec;
        const fs::path folder = NativePath(options.outputDir);
        if (!fs::is_directory(folder, ec)) {
            // The folder test fails both for a missing path and for a file of that name; this
            // second query picks the fitting message.
            const char* problem = fs::exists(folder, ec) ? " is not a folder\n" : " does not exist\n";
            errorOut("quillfen-cli: output folder " + Utf8(options.outputDir) + problem + CliUsageText());
            return 2;
        }
    }

    std::vector<BatchJob> jobs = PlanBatch(options);
    // Temporary files a killed run left beside the targets go before anything is written.
    std::set<std::wstring> folders;
    for (const BatchJob& job : jobs) {
        // A refused job writes nothing, so it gives no reason to clean its target folder. The set
        // makes sure that a folder shared by many jobs is scanned once.
        if (!job.refusal.empty()) continue;
        const fs::path folder = NativePath(job.output).parent_path();
#ifdef _WIN32
        folders.insert(folder.wstring());
#else
        folders.insert(Utf8ToWidePath(folder.string()));
#endif
    }
    for (const std::wstring& folder : folders) RemoveStaleTemporaryFiles(folder);
    const int total = int(jobs.size());
    // The processors this process may use (its affinity mask), as the engine's threads.
    int threads = options.jobs > 0 ? options.jobs : ParallelThreadCount();
    // This number includes the calling thread, and more threads than jobs would find nothing to
    // do.
    threads = std::min(threads, total);
    // Three quarters of the installed memory: 16 GiB gives a limit of 12 GiB. An unknown size
    // gives 0, which MemoryBudget takes as no limit.
    MemoryBudget budget(PhysicalMemoryBytes() / 4 * 3);

    std::mutex outputLock;
    std::atomic<int> next{0};
    int finished = 0, failed = 0;
    auto report = [&](const BatchJob& job, bool ok, const std::string& message, double seconds,
                      const StageTimes& times) {
        // The lock covers the counters as well as the output, so the [n/total] numbers appear in
        // rising order, although jobs may finish in another order than they were given.
        std::lock_guard<std::mutex> lock(outputLock);
        ++finished;
        if (!ok) ++failed;
        char head[64];
        std::snprintf(head, sizeof(head), "[%d/%d] ", finished, total);
        if (ok) {
            char tail[160];
            if (options.timings) {
                std::snprintf(tail, sizeof(tail), " (%.3f s: load %.3f, removal %.3f, export %.3f, save %.3f)\n",
                              seconds, times.load, times.removal, times.exporting, times.save);
            } else {
                std::snprintf(tail, sizeof(tail), " (%.2f s)\n", seconds);
            }
            errorOut(head + Utf8(job.input) + " -> " + Utf8(job.output) + tail);
        } else {
            errorOut(std::string(head) + "FAILED " + Utf8(job.input) + ": " + message + "\n");
        }
    };
    auto worker = [&] {
        // The increment is atomic and yields the old value, so no index goes to two workers. Each
        // worker stops at the first index past the end.
        for (int i = next++; i < total; i = next++) {
            const BatchJob& job = jobs[size_t(i)];
            if (!job.refusal.empty()) {
                report(job, false, job.refusal, 0, StageTimes{});
                continue;
            }
            // Started before the wait for memory, so the reported total can be larger than the sum
            // of the stages.
            const auto start = std::chrono::steady_clock::now();
            const uint64_t need = EstimateJobBytes(job.input, options);
            budget.Acquire(need);
            std::string message;
            StageTimes times;
            bool ok = ProcessImage(job.input, job.output, options, message, &times);
            // Reached on failure too, because ProcessImage reports errors by its return value. A
            // skipped release would keep other jobs waiting.
            budget.Release(need);
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            report(job, ok, message, took.count(), times);
        }
    };
    std::vector<std::thread> pool;
    try {
        // Counts from 1 because the calling thread works as well. Even if no thread can be
        // started, the batch is completed by that one.
        for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones running share the work.
    }
    worker();
    // After the joins no worker is left to change the failure count, so the summary reads it
    // without the lock.
    for (std::thread& t : pool) t.join();

    char summary[96];
    std::snprintf(summary, sizeof(summary), "quillfen-cli: %d of %d succeeded, %d failed\n", total - failed, total, failed);
    errorOut(summary);
    return failed == 0 ? 0 : 1;
}
