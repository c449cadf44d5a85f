// Removal engine benchmark on a generated photo-like image: each stage, the
// whole apply pipelines, and a memcpy of the same RGBA buffer measured in the
// same run. Every result carries "x_memcpy", its time as a multiple of that memcpy.
//
//   engine_bench                      12 MP (4000 x 3000)
//   engine_bench --megapixels=100     100 MP (10000 x 10000); or QUILLFEN_BENCH_MEGAPIXELS=100
//   engine_bench --peak-memory        one edge-aware radius-3 apply of a 100 MP image
//                                     (or --megapixels), then the process's peak resident size
//   engine_bench --threads=4          every benchmark on at most 4 threads (or QUILLFEN_BENCH_THREADS=4)
// BM_ApplyAutoEdgeAware3/threads:N runs on at most N threads (0: all), and
// BM_EmptyParallelFor is the cost of one ParallelFor over every thread with
// nothing to do.
// Google Benchmark's own flags (--benchmark_filter=...) work as usual.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "engine/auto_removal.h"
#include "engine/colour_metrics.h"
#include "engine/despeckle.h"
#include "engine/edge_bleed.h"
#include "engine/export_options.h"
#include "engine/feathering.h"
#include "engine/fringe_cleaning.h"
#include "engine/magic_wand.h"
#include "engine/mask_growth.h"
#include "engine/parallel.h"

namespace {

int gMegapixels = 12;
int gThreadLimit = 0;  // 0: every thread the process may use
double gMemcpySeconds = 0;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t salt) {
    uint32_t h = x * 0x9E3779B1u ^ (y + salt) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

uint8_t Clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Near-white noisy background; a dark bar and a disc touching the border; a
// textured box, a ring and a small logo-like disc inside; a soft shadow
// gradient from grey to the background. Pure function of (x, y): the same
// image whatever the thread count.
RgbaImage MakeScene(int megapixels) {
    const int64_t pixels = int64_t(megapixels) * 1000000;
    const int32_t w = int32_t(std::lround(std::sqrt(double(pixels) * 4.0 / 3.0)));
    const int32_t h = int32_t(pixels / w);
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    const float fw = float(w), fh = float(h);
    ParallelFor(h, 16, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            for (int64_t x = 0; x < w; ++x) {
                const uint32_t n = Hash(uint32_t(x), uint32_t(y), 7);
                const int noise = int(n % 13) - 6;
                int r = 244 + noise, g = 245 + noise, b = 247 + noise;
                const float u = float(x) / fw, v = float(y) / fh;
                // Soft shadow: a radial gradient from mid grey out to the background.
                const float sd = std::hypot((u - 0.70f) * 1.6f, (v - 0.72f) * 2.4f);
                if (sd < 0.35f) {
                    const float t = sd / 0.35f;
                    r = int(float(r) * t + 120.0f * (1.0f - t));
                    g = int(float(g) * t + 125.0f * (1.0f - t));
                    b = int(float(b) * t + 135.0f * (1.0f - t));
                }
                if (v > 0.82f && u > 0.08f && u < 0.36f) {  // bar touching the bottom edge
                    r = 40 + noise; g = 45 + noise; b = 60 + noise;
                }
                if (std::hypot(u - 1.0f, (v - 0.15f) * 0.75f) < 0.14f) {  // disc cut by the right edge
                    r = 200 + noise; g = 30 + noise; b = 35 + noise;
                }
                if (u > 0.22f && u < 0.52f && v > 0.18f && v < 0.62f) {  // textured box, free-standing
                    const int tex = int(Hash(uint32_t(x) / 3, uint32_t(y) / 3, 99) % 60);
                    r = 150 + tex; g = 110 + tex / 2; b = 60 + noise;
                }
                const float ring = std::hypot((u - 0.37f) * 1.33f, v - 0.40f);
                if (ring > 0.06f && ring < 0.085f) {  // ring inside the box
                    r = 20; g = 90 + noise; b = 200;
                }
                if (std::hypot((u - 0.80f) * 1.33f, v - 0.35f) < 0.05f) {  // small disc on background
                    r = 30 + noise; g = 160 + noise; b = 70 + noise;
                }
                uint8_t* p = &img.pixels[size_t(y * w + x) * 4];
                p[0] = Clamp8(r);
                p[1] = Clamp8(g);
                p[2] = Clamp8(b);
                p[3] = 255;
            }
        }
    });
    return img;
}

const RgbaImage& Scene() {
    static const RgbaImage scene = MakeScene(gMegapixels);
    return scene;
}

// Best of several copies into an already touched buffer.
double MeasureMemcpy(const RgbaImage& img) {
    std::vector<uint8_t> dst(img.pixels.size(), 1);
    double best = 1e30;
    for (int i = 0; i < 12; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        std::memcpy(dst.data(), img.pixels.data(), img.pixels.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

using Clock = std::chrono::steady_clock;

// Wall time per iteration since start, as a multiple of the memcpy time.
void ReportRatio(benchmark::State& state, Clock::time_point start) {
    const double perIteration =
        std::chrono::duration<double>(Clock::now() - start).count() / double(std::max<int64_t>(1, state.iterations()));
    state.counters["x_memcpy"] = perIteration / gMemcpySeconds;
    state.counters["MP"] = double(PixelCount(Scene())) / 1e6;
}

RemovalParams AutoParams() { return RemovalParams{}; }  // tolerance 32, cleanup on

int32_t W() { return Scene().width; }
int32_t H() { return Scene().height; }

void BM_Memcpy(benchmark::State& state) {
    const RgbaImage& img = Scene();
    std::vector<uint8_t> dst(img.pixels.size(), 1);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        std::memcpy(dst.data(), img.pixels.data(), img.pixels.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    ReportRatio(state, start);
}

void BM_OkLabConversion(benchmark::State& state) {
    OkLabImage lab;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        ComputeOkLabImage(Scene(), lab);
        benchmark::DoNotOptimize(lab.data());
    }
    ReportRatio(state, start);
}

void BM_AutoMaskFillOnly(benchmark::State& state) {
    RemovalParams p = AutoParams();
    p.cleanup = false;
    p.perceptual = state.range(0) != 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(ComputeAutoMask(Scene(), p).data());
    ReportRatio(state, start);
}

void BM_Despeckle(benchmark::State& state) {
    HardMask mask = ComputeAutoMask(Scene(), AutoParams());
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        DespeckleMask(mask, W(), H());  // same work on every pass
        benchmark::DoNotOptimize(mask.data());
    }
    ReportRatio(state, start);
}

void BM_Feather(benchmark::State& state) {
    const HardMask mask = ComputeAutoMask(Scene(), AutoParams());
    const Clock::time_point start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(FeatherMask(mask, W(), H(), int32_t(state.range(0))).data());
    ReportRatio(state, start);
}

void BM_GuidedRefine(benchmark::State& state) {
    const HardMask mask = ComputeAutoMask(Scene(), AutoParams());
    const Clock::time_point start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(GuidedRefine(mask, Scene(), int32_t(state.range(0)), 0.001f).data());
    ReportRatio(state, start);
}

void BM_Unmix(benchmark::State& state) {
    const HardMask mask = ComputeAutoMask(Scene(), AutoParams());
    SoftMask soft = GuidedRefine(mask, Scene(), 3, 0.001f);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        UnmixEdgeColors(Scene(), mask, soft);
        benchmark::DoNotOptimize(soft.data());
    }
    ReportRatio(state, start);
}

void BM_WandClick(benchmark::State& state) {
    RemovalParams p = AutoParams();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(ComputeWandMask(Scene(), 3, 3, p).data());
    ReportRatio(state, start);
}

void BM_FringeCleaning(benchmark::State& state) {
    RgbaImage img = Scene();
    ApplyRemovalMask(img, FeatherMask(ComputeAutoMask(img, AutoParams()), W(), H(), 2));
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        CleanColorFringe(img);
        benchmark::DoNotOptimize(img.pixels.data());
    }
    ReportRatio(state, start);
}

// What the worker and the main window do for one "Auto Remove" or wand click:
// hard mask, soft mask, alpha. The alpha goes into a separate copy so every
// iteration starts from the same image.
void BM_ApplyAutoFeather1(benchmark::State& state) {
    RgbaImage target = Scene();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        HardMask hard = ComputeAutoMask(Scene(), AutoParams());
        SoftMask soft = FeatherMask(hard, W(), H(), 1);
        ApplyRemovalMask(target, soft);
        benchmark::DoNotOptimize(target.pixels.data());
    }
    ReportRatio(state, start);
}

// Caps the pool for one benchmark and restores the run's cap afterwards.
class ThreadCap {
public:
    explicit ThreadCap(int threads) {
        if (threads > 0) SetParallelThreadLimit(threads);
    }
    ~ThreadCap() { SetParallelThreadLimit(gThreadLimit); }
};

// Back to back, as a pipeline's stages call it: the pool's threads are
// still awake from the call before.
void BM_EmptyParallelFor(benchmark::State& state) {
    const int64_t threads = ParallelThreadCount();
    for (auto _ : state) ParallelFor(threads, 1, [](int64_t, int64_t) {});
    state.counters["threads"] = double(threads);
}

// After 2 ms without work, when every pool thread sleeps. The time is the
// mean; median_us and p90_us are those of the single calls.
void BM_EmptyParallelForAfterIdle(benchmark::State& state) {
    const int64_t threads = ParallelThreadCount();
    std::vector<double> calls;
    calls.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const Clock::time_point t0 = Clock::now();
        ParallelFor(threads, 1, [](int64_t, int64_t) {});
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        calls.push_back(seconds);
    }
    std::sort(calls.begin(), calls.end());
    state.counters["threads"] = double(threads);
    if (!calls.empty()) {
        state.counters["median_us"] = calls[calls.size() / 2] * 1e6;
        state.counters["p90_us"] = calls[calls.size() * 9 / 10] * 1e6;
    }
}

void BM_ApplyAutoEdgeAware3(benchmark::State& state) {
    ThreadCap cap(int(state.range(0)));
    RgbaImage target = Scene();
    state.counters["threads"] = ParallelThreadCount();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        HardMask hard = ComputeAutoMask(Scene(), AutoParams());
        SoftMask soft = GuidedRefine(hard, Scene(), 3, 0.001f);
        UnmixEdgeColors(Scene(), hard, soft);
        ApplyRemovalMask(target, soft);
        benchmark::DoNotOptimize(target.pixels.data());
    }
    ReportRatio(state, start);
}

void BM_ApplyWandFeather1(benchmark::State& state) {
    RgbaImage target = Scene();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        HardMask hard = ComputeWandMask(Scene(), 3, 3, AutoParams());
        SoftMask soft = FeatherMask(hard, W(), H(), 1);
        ApplyRemovalMask(target, soft);
        benchmark::DoNotOptimize(target.pixels.data());
    }
    ReportRatio(state, start);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabConversion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoMaskFillOnly)->Arg(0)->Arg(1)->ArgName("perceptual")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Despeckle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Feather)->Arg(1)->Arg(5)->ArgName("r")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GuidedRefine)->Arg(1)->Arg(3)->Arg(5)->ArgName("r")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unmix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WandClick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FringeCleaning)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyAutoFeather1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyAutoEdgeAware3)->Arg(0)->Arg(4)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyParallelFor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EmptyParallelForAfterIdle)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(500);
BENCHMARK(BM_ApplyWandFeather1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Grow (r > 0) or shrink (r < 0) of the automatic mask. The passes do the same
// work whatever the mask holds, so it is changed in place on every pass.
void BM_GrowShrink(benchmark::State& state) {
    HardMask mask = ComputeAutoMask(Scene(), AutoParams());
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        GrowShrinkMask(mask, W(), H(), int32_t(state.range(0)));
        benchmark::DoNotOptimize(mask.data());
    }
    ReportRatio(state, start);
}

// The removed photo, feathered, as an export copy: edge bleed and trim.
RgbaImage RemovedScene() {
    RgbaImage img = Scene();
    ApplyRemovalMask(img, FeatherMask(ComputeAutoMask(img, AutoParams()), W(), H(), 1));
    return img;
}

// Bleeding again rewrites the same colours, so the image is reused.
void BM_BleedEdgeColours(benchmark::State& state) {
    RgbaImage img = RemovedScene();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        BleedEdgeColours(img);
        benchmark::DoNotOptimize(img.pixels.data());
    }
    ReportRatio(state, start);
}

void BM_TrimRect(benchmark::State& state) {
    const RgbaImage img = RemovedScene();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(TrimRectForAlpha(img, 0));
    ReportRatio(state, start);
}

// What an export with trim and bleed does after taking its copy (the copy,
// into a buffer already touched, is timed with it: about one memcpy).
void BM_ExportTrimBleed(benchmark::State& state) {
    const RgbaImage removed = RemovedScene();
    RgbaImage copy = removed;
    ExportOptions options;
    options.trim = true;
    options.padding = int32_t(state.range(0));
    options.bleed = true;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        copy.width = removed.width;
        copy.height = removed.height;
        copy.pixels.assign(removed.pixels.begin(), removed.pixels.end());
        benchmark::DoNotOptimize(ApplyExportOptions(copy, options).data());
        benchmark::DoNotOptimize(copy.pixels.data());
    }
    ReportRatio(state, start);
}

BENCHMARK(BM_GrowShrink)->DenseRange(1, 5)->DenseRange(-5, -1)->ArgName("r")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BleedEdgeColours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrimRect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportTrimBleed)->Arg(0)->Arg(1000)->ArgName("padding")->Unit(benchmark::kMillisecond)->UseRealTime();

// The edge-aware apply as the command-line tool runs it: the decoded image and
// its source copy are held, the request works on the image, and the result is
// applied to it. Prints the process's peak resident size.
int RunPeakMemory() {
    RgbaImage image = MakeScene(gMegapixels);
    std::vector<uint8_t> sourcePixels = image.pixels;
    auto t0 = std::chrono::steady_clock::now();
    {
        HardMask hard = ComputeAutoMask(image, AutoParams());
        SoftMask soft = GuidedRefine(hard, image, 3, 0.001f);
        UnmixEdgeColors(image, hard, soft);
        hard = HardMask();
        ApplyRemovalMask(image, soft);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("edge-aware r3 apply of %dx%d (%.1f MP): %.2f s, peak resident %.0f MiB (image + source copy %.0f MiB)\n",
                image.width, image.height, double(PixelCount(image)) / 1e6, seconds, double(usage.ru_maxrss) / 1024.0,
                double(image.pixels.size() + sourcePixels.size()) / 1048576.0);
    benchmark::DoNotOptimize(sourcePixels.data());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool peak = false, megapixelsGiven = false;
    if (const char* env = std::getenv("QUILLFEN_BENCH_MEGAPIXELS")) {
        gMegapixels = std::atoi(env);
        megapixelsGiven = true;
    }
    if (const char* env = std::getenv("QUILLFEN_BENCH_THREADS")) gThreadLimit = std::atoi(env);
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--megapixels=", 0) == 0) {
            gMegapixels = std::atoi(arg.c_str() + 13);
            megapixelsGiven = true;
        } else if (arg.rfind("--threads=", 0) == 0) {
            gThreadLimit = std::atoi(arg.c_str() + 10);
        } else if (arg == "--peak-memory") {
            peak = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (peak && !megapixelsGiven) gMegapixels = 100;
    if (gMegapixels < 1 || gMegapixels > 100) {
        std::fprintf(stderr, "--megapixels must be 1 to 100\n");
        return 2;
    }
    if (gThreadLimit < 0) {
        std::fprintf(stderr, "--threads must be 0 (all) or more\n");
        return 2;
    }
    SetParallelThreadLimit(gThreadLimit);
    if (peak) return RunPeakMemory();

    int restCount = int(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;
    gMemcpySeconds = MeasureMemcpy(Scene());
    benchmark::AddCustomContext("image", std::to_string(W()) + "x" + std::to_string(H()));
    benchmark::AddCustomContext("threads", std::to_string(ParallelThreadCount()));
    benchmark::AddCustomContext("memcpy_ms", std::to_string(gMemcpySeconds * 1e3));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
