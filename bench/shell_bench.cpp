// What a preview request costs the UI thread: the request built from the
// panel's values, the image it reads, and the hand-over to the worker's slot.
// While nothing was edited since the last request the image is the copy the
// document already shares, so the cost does not grow with the image; after an
// edit it is one copy of the RGBA image. Both are set against a memcpy of the
// same buffer in the same run ("x_memcpy").
//   shell_bench                      100 MP (10000 x 10000)
//   shell_bench --megapixels=N       N MP, 1 to 100; or QUILLFEN_BENCH_MEGAPIXELS=N
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/shell_rules.h"
#include "editing/document.h"
#include "engine/preview_worker.h"

namespace {

using Clock = std::chrono::steady_clock;

int gMegapixels = 100;
double gMemcpySeconds = 0;

int32_t Side() { return int32_t(std::lround(std::sqrt(double(gMegapixels) * 1e6))); }

Document& Doc() {
    static Document doc = [] {
        Document d;
        d.image.width = Side();
        d.image.height = Side();
        d.image.pixels.assign(size_t(d.image.width) * size_t(d.image.height) * 4, 0);
        for (size_t i = 0; i < d.image.pixels.size(); i += 4093) d.image.pixels[i] = uint8_t(i);
        return d;
    }();
    return doc;
}

double MeasureMemcpy(const std::vector<uint8_t>& from) {
    std::vector<uint8_t> to(from.size());
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// The UI thread's part of SubmitPreview: settings, image, Submit. The worker
// is not started, so the request waits in the slot and the next replaces it.
void SubmitPreviewRequest(PreviewWorker& worker, const SidePanel& panel, Document& doc, uint64_t generation) {
    RemovalRequest request = RequestSettings(panel, generation, false, false, 0, 0);
    request.image = RequestImage(doc);
    worker.Submit(std::move(request));
}

void Report(benchmark::State& state, double seconds) {
    const double perIteration = seconds / double(state.iterations());
    state.counters["x_memcpy"] = perIteration / gMemcpySeconds;
    state.counters["ms"] = perIteration * 1e3;
}

void BM_PreviewRequestNothingEdited(benchmark::State& state) {
    SidePanel panel;
    PreviewWorker worker;
    Document& doc = Doc();
    uint64_t generation = 0;
    SubmitPreviewRequest(worker, panel, doc, ++generation);  // the first request makes the shared copy
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        SubmitPreviewRequest(worker, panel, doc, ++generation);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    Report(state, seconds);
}
BENCHMARK(BM_PreviewRequestNothingEdited)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PreviewRequestAfterAnEdit(benchmark::State& state) {
    SidePanel panel;
    PreviewWorker worker;
    Document& doc = Doc();
    uint64_t generation = 0;
    double seconds = 0;
    for (auto _ : state) {
        NotePixelsChanged(doc);
        // The stale copy goes as it would in the shell: to the worker (here
        // dropped by the slot's next replacement, outside the timing).
        std::shared_ptr<const RgbaImage> stale = std::move(doc.snapshot);
        auto t0 = Clock::now();
        SubmitPreviewRequest(worker, panel, doc, ++generation);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        state.PauseTiming();
        stale.reset();
        RemovalRequest empty;
        worker.Submit(std::move(empty));  // frees the copy held in the slot
        state.ResumeTiming();
    }
    Report(state, seconds);
}
BENCHMARK(BM_PreviewRequestAfterAnEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (const char* env = std::getenv("QUILLFEN_BENCH_MEGAPIXELS")) gMegapixels = std::atoi(env);
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--megapixels=", 0) == 0) {
            gMegapixels = std::atoi(arg.c_str() + 13);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (gMegapixels < 1 || gMegapixels > 100) {
        std::fprintf(stderr, "--megapixels must be 1 to 100\n");
        return 2;
    }
    int restCount = int(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;
    gMemcpySeconds = MeasureMemcpy(Doc().image.pixels);
    benchmark::AddCustomContext("image", std::to_string(Side()) + "x" + std::to_string(Side()));
    benchmark::AddCustomContext("memcpy_ms", std::to_string(gMemcpySeconds * 1e3));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
