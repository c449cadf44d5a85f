// Image input and output and the colour conversion on a 12 MP (4000 x 3000)
// photo-like image: PNG decode and encode, the removal-mask rule, and the
// OKLab image with every pixel a different colour (the conversion's worst
// case) next to one thread converting pixel by pixel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/colour_metrics.h"
#include "engine/image_io.h"
#include "engine/parallel.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A smooth gradient with a little noise, like a photographed backdrop.
const RgbaImage& Photo() {
    static const RgbaImage img = [] {
        RgbaImage im{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = im.pixels.data() + (size_t(y) * kWidth + size_t(x)) * 4;
                uint32_t n = Hash(uint32_t(y) * kWidth + uint32_t(x)) & 7;
                p[0] = uint8_t(x * 200 / kWidth + n);
                p[1] = uint8_t(y * 200 / kHeight + n);
                p[2] = uint8_t(120 + n);
                p[3] = 255;
            }
        }
        return im;
    }();
    return img;
}

const RgbaImage& Noise() {
    static const RgbaImage img = [] {
        RgbaImage im{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
        for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = uint8_t(Hash(uint32_t(i)));
        return im;
    }();
    return img;
}

void BM_DecodePng(benchmark::State& state) {
    std::vector<uint8_t> png;
    std::string error;
    EncodePng(Photo(), png, error);
    for (auto _ : state) {
        RgbaImage image;
        std::vector<uint8_t> source;
        bool ok = DecodeImageBytes(png.data(), png.size(), image, source, error);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["MB_file"] = double(png.size()) / 1e6;
}

void BM_EncodePng(benchmark::State& state) {
    std::string error;
    for (auto _ : state) {
        std::vector<uint8_t> png;
        bool ok = EncodePng(Photo(), png, error);
        benchmark::DoNotOptimize(ok);
    }
}

void BM_ApplyRemovalMask(benchmark::State& state) {
    RgbaImage image = Photo();
    SoftMask mask(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = float(Hash(uint32_t(i)) & 255) / 255.0f;
    for (auto _ : state) {
        ApplyRemovalMask(image, mask);
        benchmark::ClobberMemory();
    }
}

void BM_OkLabImageAllColoursDiffer(benchmark::State& state) {
    OkLabImage lab;
    for (auto _ : state) {
        ComputeOkLabImage(Noise(), lab);
        benchmark::DoNotOptimize(lab.data());
    }
    state.counters["threads"] = ParallelThreadCount();
}

void BM_OkLabImagePhoto(benchmark::State& state) {
    OkLabImage lab;
    for (auto _ : state) {
        ComputeOkLabImage(Photo(), lab);
        benchmark::DoNotOptimize(lab.data());
    }
}

void BM_OkLabPerPixelOneThread(benchmark::State& state) {
    const RgbaImage& img = Noise();
    OkLabImage lab(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        const uint8_t* p = img.pixels.data();
        for (size_t i = 0; i < lab.size(); ++i, p += 4) lab[i] = SrgbToOkLab({p[0], p[1], p[2]});
        benchmark::DoNotOptimize(lab.data());
    }
}

}  // namespace

BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ApplyRemovalMask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabImageAllColoursDiffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabImagePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabPerPixelOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_MAIN();
