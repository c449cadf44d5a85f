// Brush strokes cost the same per move on small and huge images because a dab
// only visits its own box; stroke records are sized by the stroke, not the image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "editing/brush_engine.h"
#include "editing/edit_history.h"

namespace {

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

// A 100-move radius-32 stroke; Restore starts from transparent pixels so both
// modes do the same arithmetic every iteration.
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
    for (auto _ : state) {
        PixelRect dirty;
        for (int i = 0; i < kMoves; ++i) {
            StampSegment(doc, points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3], brush, mode,
                         dirty);
        }
        benchmark::DoNotOptimize(dirty);
        state.PauseTiming();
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

// The end of a stroke: crop the start snapshot and read back the stroke's box.
void BM_StrokeRecord(benchmark::State& state) {
    const int32_t side = SideFor(state);
    Document doc = MakeDocument(side, side);
    const std::vector<uint8_t> start = SnapshotAlpha(doc, {0, 0, side, side});
    const PixelRect strokeRect{side / 2 - 340, side / 2 - 45, side / 2 + 340, side / 2 + 45};
    EditHistory history;
    for (auto _ : state) {
        PushStrokeRecord(history, doc, start, strokeRect);
        benchmark::DoNotOptimize(history.TotalBytes());
    }
}
BENCHMARK(BM_StrokeRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
