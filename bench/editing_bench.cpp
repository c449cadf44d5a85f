// Brush strokes cost the same per move on small and huge images because a dab
// only visits its own box, and a stroke's start saves only the tiles its first
// dabs touch; stroke records are sized by the stroke, not the image.
// Whole-image undo records are stored compressed: taking one, and undoing or
// redoing it, is measured against a memcpy of the whole RGBA image in the same
// run ("x_memcpy"), on a photo-like 100 MP cut-out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "editing/brush_engine.h"
#include "editing/edit_history.h"
#include "editing/stroke_recorder.h"
#include "engine/parallel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMoves = 100;

Document MakeDocument(int32_t width, int32_t height) {
    Document doc;
    doc.image.width = width;
    doc.image.height = height;
    doc.image.pixels.assign(size_t(width) * size_t(height) * 4, 255);
    return doc;
}

// 1 MP (1000 x 1000) and 100 MP (10000 x 10000).
int32_t SideFor(const benchmark::State& state) { return int32_t(state.range(0)); }

// A zigzag of 100 pointer moves, 12 pixels each, around the image centre.
std::vector<float> StrokePoints(int32_t side) {
    std::vector<float> points;
    const float cx = side * 0.5f - 300.0f;
    const float cy = side * 0.5f;
    for (int i = 0; i <= kMoves; ++i) {
        points.push_back(cx + float(i) * 6.0f);
        points.push_back(cy + ((i % 2) ? 10.4f : -10.4f));
    }
    return points;
}

// A 100-move radius-32 stroke through the stroke recorder, as the canvas
// paints it; Restore starts from transparent pixels so both modes do the same
// arithmetic every iteration.
void RunStrokeRadius32(benchmark::State& state, BrushMode mode) {
    const int32_t side = SideFor(state);
    Document doc = MakeDocument(side, side);
    const uint8_t resetAlpha = mode == BrushMode::Erase ? 255 : 0;
    if (mode == BrushMode::Restore) {
        doc.sourcePixels = doc.image.pixels;
        for (size_t i = 3; i < doc.image.pixels.size(); i += 4) doc.image.pixels[i] = 0;
    }
    const std::vector<float> points = StrokePoints(side);
    const BrushParams brush{32.0f, 0.5f};
    StrokeRecorder recorder;
    for (auto _ : state) {
        recorder.Begin(doc);
        PixelRect dirty;
        for (int i = 0; i < kMoves; ++i) {
            recorder.StampSegment(doc, points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3], brush,
                                  mode, dirty);
        }
        benchmark::DoNotOptimize(dirty);
        state.PauseTiming();
        recorder.Reset();
        WriteAlpha(doc, dirty, std::vector<uint8_t>(size_t(RectArea(dirty)), resetAlpha));
        state.ResumeTiming();
    }
    state.counters["per_move"] = benchmark::Counter(kMoves, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}

void BM_EraseStrokeRadius32(benchmark::State& state) { RunStrokeRadius32(state, BrushMode::Erase); }
BENCHMARK(BM_EraseStrokeRadius32)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RestoreStrokeRadius32(benchmark::State& state) { RunStrokeRadius32(state, BrushMode::Restore); }
BENCHMARK(BM_RestoreStrokeRadius32)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// What the canvas does before the first dab shows: start the stroke (the
// recorder, then the click's dab) and its first 12-pixel move. "x_1mp" is the
// time as a multiple of the same work on the 1 MP image, measured just before.
double gStrokeStart1MpSeconds = 0;

void BM_StrokeStartAndFirstMove(benchmark::State& state) {
    const int32_t side = SideFor(state);
    Document doc = MakeDocument(side, side);
    const std::vector<float> points = StrokePoints(side);
    const BrushParams brush{32.0f, 0.5f};
    StrokeRecorder recorder;
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        recorder.Begin(doc);
        PixelRect dirty{};
        recorder.StampDab(doc, points[0], points[1], brush, BrushMode::Erase, dirty);
        recorder.StampSegment(doc, points[0], points[1], points[2], points[3], brush, BrushMode::Erase, dirty);
        benchmark::DoNotOptimize(dirty);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        state.PauseTiming();
        recorder.Reset();
        WriteAlpha(doc, dirty, std::vector<uint8_t>(size_t(RectArea(dirty)), 255));
        state.ResumeTiming();
    }
    const double perIteration = seconds / double(std::max<int64_t>(1, state.iterations()));
    if (side == 1000) gStrokeStart1MpSeconds = perIteration;
    if (gStrokeStart1MpSeconds > 0) state.counters["x_1mp"] = perIteration / gStrokeStart1MpSeconds;
}
BENCHMARK(BM_StrokeStartAndFirstMove)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The end of a 100-move stroke: its record, 680 x 90 pixels, compressed and pushed.
void BM_StrokeRecord(benchmark::State& state) {
    const int32_t side = SideFor(state);
    Document doc = MakeDocument(side, side);
    const std::vector<float> points = StrokePoints(side);
    const BrushParams brush{32.0f, 0.5f};
    StrokeRecorder recorder;
    EditHistory history;
    for (auto _ : state) {
        state.PauseTiming();
        recorder.Begin(doc);
        PixelRect dirty{};
        for (int i = 0; i < kMoves; ++i) {
            recorder.StampSegment(doc, points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3], brush,
                                  BrushMode::Erase, dirty);
        }
        state.ResumeTiming();
        recorder.Finish(history, doc, dirty);
        benchmark::DoNotOptimize(history.TotalBytes());
        state.PauseTiming();
        WriteAlpha(doc, dirty, std::vector<uint8_t>(size_t(RectArea(dirty)), 255));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StrokeRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---- Whole-image records ----

uint32_t Hash(uint32_t x, uint32_t y, uint32_t salt) {
    uint32_t h = x * 0x9E3779B1u ^ (y + salt) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Smooth noise in [0, 1) over a 1-D coordinate, for wobbly outlines.
float ValueNoise(float t, uint32_t salt) {
    const float f = std::floor(t);
    const float u = t - f;
    const float a = float(Hash(uint32_t(int32_t(f)), 0, salt) >> 8) / 16777216.0f;
    const float b = float(Hash(uint32_t(int32_t(f) + 1), 0, salt) >> 8) / 16777216.0f;
    return a + (b - a) * u * u * (3.0f - 2.0f * u);
}

// An opaque photo-like image, and the alpha an Auto Remove of it leaves: 0 on
// the background, 255 on a subject (a wobbly body with a handle-like ring, two
// holes through it and a few crumbs left on the background), and a feathered
// edge about three pixels wide. variant moves and reshapes the subject a little.
struct Photo {
    Document opaque;  // alpha 255 everywhere: before the removal
    Document cutOut;  // the same colours with the removal's alpha
};

uint8_t CutOutAlpha(int32_t x, int32_t y, int32_t w, int32_t h, int variant) {
    const float s = float(std::min(w, h));
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    const float cx = w * (0.47f + 0.01f * variant), cy = h * 0.53f;
    // Body: a polar outline with a few harmonics and fine wobble.
    const float dx = px - cx, dy = py - cy;
    const float angle = std::atan2(dy, dx);
    const float rho = std::sqrt(dx * dx + dy * dy);
    const float r = 0.31f * s *
                    (1.0f + 0.10f * std::sin(3.0f * angle + 0.3f * variant) + 0.04f * std::sin(7.0f * angle + 1.0f) +
                     0.015f * std::sin(29.0f * angle) + 0.006f * (ValueNoise((angle + 3.2f) * 300.0f, 11) - 0.5f));
    float inside = r - rho;  // about the distance to the outline, in pixels
    // A handle: a ring beside the body, its middle open to the background.
    const float hx = px - (cx + 0.36f * s), hy = (py - cy) * 0.8f;
    const float ringDistance = std::fabs(std::sqrt(hx * hx + hy * hy) - 0.11f * s) - 0.025f * s;
    inside = std::max(inside, -ringDistance);
    // Holes through the body.
    const float hole1 = std::hypot(px - (cx - 0.1f * s), (py - (cy - 0.08f * s)) * 1.6f) - 0.045f * s;
    const float hole2 = std::hypot(px - (cx + 0.08f * s), py - (cy + 0.12f * s)) - 0.025f * s;
    inside = std::min(inside, std::min(hole1, hole2));
    // Crumbs on the background that the removal kept.
    const int32_t cell = int32_t(s / 12.0f);
    const int32_t gx = x / cell, gy = y / cell;
    const uint32_t crumb = Hash(uint32_t(gx), uint32_t(gy), 77 + uint32_t(variant));
    if (crumb % 9 == 0) {
        const float ccx = (float(gx) + 0.5f) * cell, ccy = (float(gy) + 0.5f) * cell;
        const float cr = 2.0f + float(crumb >> 24) / 255.0f * 10.0f;
        inside = std::max(inside, cr - std::hypot(px - ccx, py - ccy));
    }
    const float t = std::clamp((inside + 1.5f) / 3.0f, 0.0f, 1.0f);
    return uint8_t(t * t * (3.0f - 2.0f * t) * 255.0f + 0.5f);
}

void FillPhotoColours(RgbaImage& image) {
    const int32_t w = image.width;
    ParallelFor(image.height, 16, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* p = image.pixels.data() + size_t(y) * size_t(w) * 4;
            for (int32_t x = 0; x < w; ++x, p += 4) {
                const int noise = int(Hash(uint32_t(x), uint32_t(y), 5) % 17) - 8;
                p[0] = uint8_t(std::clamp(90 + int(x % 997) / 8 + noise, 0, 255));
                p[1] = uint8_t(std::clamp(120 + int(y % 811) / 9 + noise, 0, 255));
                p[2] = uint8_t(std::clamp(160 - int((x + y) % 613) / 7 + noise, 0, 255));
                p[3] = 255;
            }
        }
    });
}

void WriteCutOut(RgbaImage& image, int variant) {
    const int32_t w = image.width, h = image.height;
    ParallelFor(h, 16, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* p = image.pixels.data() + size_t(y) * size_t(w) * 4 + 3;
            for (int32_t x = 0; x < w; ++x, p += 4) *p = CutOutAlpha(x, int32_t(y), w, h, variant);
        }
    });
}

std::unique_ptr<Photo> MakePhoto(int32_t w, int32_t h) {
    auto photo = std::make_unique<Photo>();
    photo->opaque.image.width = w;
    photo->opaque.image.height = h;
    photo->opaque.image.pixels.resize(size_t(w) * size_t(h) * 4);
    FillPhotoColours(photo->opaque.image);
    photo->cutOut.image = photo->opaque.image;
    WriteCutOut(photo->cutOut.image, 0);
    return photo;
}

Photo& Photo100Mp() {
    static std::unique_ptr<Photo> photo = MakePhoto(10000, 10000);
    return *photo;
}

// Best of several copies of the whole RGBA image into an already touched buffer.
double MemcpySeconds() {
    static const double seconds = [] {
        const std::vector<uint8_t>& src = Photo100Mp().opaque.image.pixels;
        std::vector<uint8_t> dst(src.size(), 1);
        double best = 1e30;
        for (int i = 0; i < 8; ++i) {
            const Clock::time_point t0 = Clock::now();
            std::memcpy(dst.data(), src.data(), src.size());
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

void ReportRatio(benchmark::State& state, double seconds) {
    state.counters["x_memcpy"] = seconds / double(std::max<int64_t>(1, state.iterations())) / MemcpySeconds();
    state.counters["memcpy_ms"] = MemcpySeconds() * 1e3;
}

void BM_Memcpy100Mp(benchmark::State& state) {
    const std::vector<uint8_t>& src = Photo100Mp().opaque.image.pixels;
    std::vector<uint8_t> dst(src.size(), 1);
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    ReportRatio(state, seconds);
}
BENCHMARK(BM_Memcpy100Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Taking an Auto Remove record: the alpha before the removal and after it,
// each read out of the RGBA image and compressed, then pushed.
void BM_AutoRemoveRecordTake100Mp(benchmark::State& state) {
    Photo& photo = Photo100Mp();
    MemcpySeconds();
    const PixelRect whole{0, 0, 10000, 10000};
    EditHistory history;
    double seconds = 0;
    uint64_t stored = 0;
    for (auto _ : state) {
        history.Clear();
        const Clock::time_point t0 = Clock::now();
        CompressedAlpha before;
        CompressedAlpha after;
        CaptureAlpha(photo.opaque, whole, before);
        CaptureAlpha(photo.cutOut, whole, after);
        history.PushCaptured(whole, std::move(before), std::move(after));
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        stored = history.TotalBytes();
    }
    ReportRatio(state, seconds);
    state.counters["stored_KiB"] = double(stored) / 1024.0;
}
BENCHMARK(BM_AutoRemoveRecordTake100Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Undo (alpha before written back) or Redo (alpha after) of that record.
void RunUndoRedo100Mp(benchmark::State& state, bool undo) {
    Photo& photo = Photo100Mp();
    MemcpySeconds();
    const PixelRect whole{0, 0, 10000, 10000};
    Document& doc = photo.cutOut;
    EditHistory history;
    CompressedAlpha before;
    CompressedAlpha after;
    CaptureAlpha(photo.opaque, whole, before);
    CaptureAlpha(photo.cutOut, whole, after);
    history.PushCaptured(whole, std::move(before), std::move(after));
    double seconds = 0;
    for (auto _ : state) {
        if (!undo) history.Undo(doc);
        const Clock::time_point t0 = Clock::now();
        if (undo) {
            history.Undo(doc);
        } else {
            history.Redo(doc);
        }
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        if (undo) history.Redo(doc);
    }
    ReportRatio(state, seconds);
}

void BM_AutoRemoveUndo100Mp(benchmark::State& state) { RunUndoRedo100Mp(state, true); }
BENCHMARK(BM_AutoRemoveUndo100Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoRemoveRedo100Mp(benchmark::State& state) { RunUndoRedo100Mp(state, false); }
BENCHMARK(BM_AutoRemoveRedo100Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

// How many whole-image steps of a 48 MP (8000 x 6000) photo the budget holds:
// an Auto Remove, then changes between cut-outs of slightly different shapes
// (new tolerance, a wand click, ...), until the oldest steps start to go.
void BM_WholeImageSteps48Mp(benchmark::State& state) {
    const int32_t w = 8000, h = 6000;
    const PixelRect whole{0, 0, w, h};
    std::unique_ptr<Photo> photo = MakePhoto(w, h);
    std::vector<CompressedAlpha> planes(4);
    CaptureAlpha(photo->opaque, whole, planes[0]);
    for (int v = 1; v < 4; ++v) {
        WriteCutOut(photo->cutOut.image, v);
        CaptureAlpha(photo->cutOut, whole, planes[size_t(v)]);
    }
    size_t steps = 0;
    uint64_t perStep = 0;
    for (auto _ : state) {
        EditHistory history;
        size_t most = 0;
        // Until a push no longer adds a step: the budget is full.
        for (int i = 0; i < 100000 && history.RecordCount() == size_t(i); ++i) {
            const size_t from = i == 0 ? 0 : size_t(1 + (i - 1) % 3);
            const size_t to = size_t(1 + i % 3);
            CompressedAlpha before = planes[from];
            CompressedAlpha after = planes[to];
            if (!history.PushCaptured(whole, std::move(before), std::move(after))) break;
            most = std::max(most, history.RecordCount());
        }
        steps = most;
        perStep = history.TotalBytes() / std::max<size_t>(1, history.RecordCount());
    }
    state.counters["steps_fit"] = double(steps);
    state.counters["KiB_per_step"] = double(perStep) / 1024.0;
}
BENCHMARK(BM_WholeImageSteps48Mp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
