// Image input and output and the colour conversion on a 12 MP (4000 x 3000)
// photo-like image (QUILLFEN_BENCH_MEGAPIXELS=100: 10000 x 10000): PNG and
// JPEG decode in the window's form (with the document's source copy) and the
// command-line tool's (without), PNG encode, the removal-mask rule, and the
// OKLab image, reused or new (allocation and first touch included), with
// every pixel a different colour (the conversion's worst case) next to one
// thread converting pixel by pixel. BM_MemcpyImage copies the RGBA buffer
// once, the yardstick for the others.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/colour_metrics.h"
#include "engine/image_io.h"
#include "engine/parallel.h"

namespace {

int32_t Side(bool width) {
    const char* env = std::getenv("QUILLFEN_BENCH_MEGAPIXELS");
    const int megapixels = env ? std::atoi(env) : 12;
    if (megapixels == 12 || megapixels < 1 || megapixels > 100) return width ? 4000 : 3000;
    return int32_t(std::lround(std::sqrt(megapixels * 1e6)));
}
const int32_t kWidth = Side(true);
const int32_t kHeight = Side(false);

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

const std::vector<uint8_t>& PhotoPng() {
    static const std::vector<uint8_t> png = [] {
        std::vector<uint8_t> out;
        std::string error;
        EncodePng(Photo(), out, error);
        return out;
    }();
    return png;
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

const std::vector<uint8_t>& PhotoJpeg() {
    static const std::vector<uint8_t> jpeg = [] {
        std::vector<uint8_t> out;
        stbi_write_jpg_to_func(AppendBytes, &out, kWidth, kHeight, 4, Photo().pixels.data(), 90);
        return out;
    }();
    return jpeg;
}

// The window keeps a source copy for the document; the command-line tool does not.
void Decode(benchmark::State& state, const std::vector<uint8_t>& file, bool withSource) {
    std::string error;
    for (auto _ : state) {
        RgbaImage image;
        std::vector<uint8_t> source;
        bool ok = withSource ? DecodeImageBytes(file.data(), file.size(), image, source, error)
                             : DecodeImageBytes(file.data(), file.size(), image, error);
        if (!ok) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["MB_file"] = double(file.size()) / 1e6;
}

void BM_DecodePng(benchmark::State& state) { Decode(state, PhotoPng(), true); }
void BM_DecodePngNoSourceCopy(benchmark::State& state) { Decode(state, PhotoPng(), false); }
void BM_DecodeJpeg(benchmark::State& state) { Decode(state, PhotoJpeg(), true); }
void BM_DecodeJpegNoSourceCopy(benchmark::State& state) { Decode(state, PhotoJpeg(), false); }

void BM_MemcpyImage(benchmark::State& state) {
    const RgbaImage& photo = Photo();
    for (auto _ : state) {
        std::vector<uint8_t> copy(photo.pixels.size());
        std::memcpy(copy.data(), photo.pixels.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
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

void BM_OkLabImageNew(benchmark::State& state) {
    for (auto _ : state) {
        OkLabImage lab = ComputeOkLabImage(Photo());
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

BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePngNoSourceCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJpegNoSourceCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ApplyRemovalMask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabImageAllColoursDiffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabImagePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabImageNew)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabPerPixelOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_MAIN();
