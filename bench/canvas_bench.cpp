// The canvas's per-mouse-move cost during a stroke (one brush segment, then the
// display pixels of its dirty rectangle) should not grow with the image, while a
// full rebuild of the display copy does. Sizes: 1 MP and 100 MP (10000 x 10000).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "canvas/display_pixels.h"
#include "editing/brush_engine.h"
#include "editing/document.h"

namespace {

struct Scene {
    Document doc;
    std::vector<uint8_t> display;
};

// One scene per side length, built once: 100 MP takes 800 MB with its display copy.
Scene& SceneOfSide(int32_t side) {
    static std::map<int32_t, std::unique_ptr<Scene>> scenes;
    auto& slot = scenes[side];
    if (!slot) {
        slot = std::make_unique<Scene>();
        RgbaImage& image = slot->doc.image;
        image.width = side;
        image.height = side;
        image.pixels.resize(size_t(side) * size_t(side) * 4);
        for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 2654435761u >> 24);
        slot->display.resize(image.pixels.size());
    }
    return *slot;
}

DisplaySource SourceOf(const Scene& s) {
    DisplaySource source;
    source.image = &s.doc.image;
    source.sourcePixels = &s.doc.sourcePixels;
    return source;
}

// What one mouse move of a radius-32 Erase stroke does on the CPU: a short
// segment of dabs, then the dirty rectangle's display pixels for the upload.
void BM_StrokeMove(benchmark::State& state) {
    Scene& s = SceneOfSide(int32_t(state.range(0)));
    const BrushParams brush{32.0f, 0.8f};
    const DisplaySource source = SourceOf(s);
    const float cy = float(s.doc.image.height) * 0.5f;
    float x = 100.0f;
    int64_t uploaded = 0;
    for (auto _ : state) {
        PixelRect dirty{};
        StampSegment(s.doc, x, cy, x + 6.0f, cy + 2.0f, brush, BrushMode::Erase, dirty);
        BuildDisplayPixels(source, dirty, s.display);
        uploaded += RectArea(dirty);
        x += 6.0f;
        if (x > 900.0f) x = 100.0f;
    }
    state.counters["px_per_move"] = benchmark::Counter(double(uploaded) / double(state.iterations()));
}
BENCHMARK(BM_StrokeMove)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Just the display pixels of one radius-32 dab rectangle (65 x 65 + 1).
void BM_DisplayPixelsDabRect(benchmark::State& state) {
    Scene& s = SceneOfSide(int32_t(state.range(0)));
    const DisplaySource source = SourceOf(s);
    const PixelRect rect{400, 400, 466, 466};
    for (auto _ : state) {
        BuildDisplayPixels(source, rect, s.display);
        benchmark::DoNotOptimize(s.display.data());
    }
}
BENCHMARK(BM_DisplayPixelsDabRect)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The full rebuild that only a dirty bitmap triggers (undo, apply, preview, theme).
void BM_DisplayPixelsWholeImage(benchmark::State& state) {
    Scene& s = SceneOfSide(int32_t(state.range(0)));
    const DisplaySource source = SourceOf(s);
    for (auto _ : state) {
        BuildAllDisplayPixels(source, s.display);
        benchmark::DoNotOptimize(s.display.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.doc.image.width) * s.doc.image.height);
}
BENCHMARK(BM_DisplayPixelsWholeImage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
