// Image input and output and the colour conversion on a 12 MP (4000 x 3000)
// photo-like image (QUILLFEN_BENCH_MEGAPIXELS=100: 10000 x 10000): PNG and
// JPEG decode in the window's form (with the document's source copy) and the
// command-line tool's (without); PNG encode with stb_image_write (the encoder
// we used to ship, measured here as the reference) and with ours, in the same
// run, and ours on 100 MP, in memory and saved to a file; the removal-mask
// rule; and the OKLab image, reused or new (allocation and first touch
// included), with every pixel a different colour (the conversion's worst
// case) next to one thread converting pixel by pixel. BM_MemcpyImage copies
// the RGBA buffer once, the yardstick for the others.
// Run it under `taskset -c 0,1` for two cores: the pool follows the affinity mask.
#include <benchmark/benchmark.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "engine/colour_metrics.h"
#include "engine/image_io.h"
#include "engine/parallel.h"

namespace {

// Without the variable, or with text, 12 or a value outside 1 to 100, the frame is 4000 x 3000,
// since atoi turns text into 0. Other values give a square: 50 gives sqrt(50e6) = 7071.07, so 7071
// for both sides.
int32_t Side(bool width) {
    const char* env = std::getenv("QUILLFEN_BENCH_MEGAPIXELS");
    const int megapixels = env ? std::atoi(env) : 12;
    if (megapixels == 12 || megapixels < 1 || megapixels > 100) return width ? 4000 : 3000;
    return int32_t(std::lround(std::sqrt(megapixels * 1e6)));
}
// Both sides are fixed during static initialisation, before main, so the environment variable has
// to be set before the process starts.
const int32_t kWidth = Side(true);
const int32_t kHeight = Side(false);

// Integer mixer: the xor-shifts and the multiplications by odd constants can each be undone modulo
// 2^32, so different inputs give different outputs. 0 maps to 0. Having no state, it gives
// repeatable images whatever the thread order.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Lighting that varies smoothly over the frame, a textured disc, and sensor
// noise of +-2 on each channel independently: like a photographed product.
RgbaImage MakePhoto(int32_t w, int32_t h) {
    RgbaImage im{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    // A band of rows [y0, y1) writes only its own pixels, and their values depend on x, y and the
    // frame size alone, so the image is the same however the rows are divided among threads.
    ParallelFor(h, 16, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const float u = float(x) / float(w), v = float(y) / float(h);
                // Runs from about 110 to 210: the sine stays between 0 and 1 for u in 0 to 1, and
                // the cosine falls from 1 to about -0.67.
                const float light = 150.0f + 60.0f * std::sin(u * 3.1f) * std::cos(v * 2.3f);
                float r = light + 20.0f * u, g = light - 10.0f * v, b = light * 0.8f + 30.0f;
                // The factor 0.75 is the height-to-width ratio of the 4:3 frame. At 4000 x 3000
                // the limit of 0.25 is 1000 pixels both ways, a round disc; on a square 10000 x
                // 10000 frame it is 2500 across by 3333 down, an ellipse.
                const float d = std::hypot(u - 0.45f, (v - 0.5f) * 0.75f);
                if (d < 0.25f) {
                    // t is 0 at the centre and approaches 1 at the rim, so before texture red
                    // falls from 180 to 90 while green rises from 60 to 100 and blue from 40 to
                    // 60.
                    const float t = d / 0.25f;
                    const float texture = 12.0f * std::sin(float(x) * 0.37f) * std::sin(float(y) * 0.29f);
                    r = 180.0f - 90.0f * t + texture;
                    g = 60.0f + 40.0f * t + texture * 0.7f;
                    b = 40.0f + 20.0f * t + texture * 0.5f;
                }
                const uint32_t n = Hash(uint32_t(y) * uint32_t(w) + uint32_t(x));
                auto channel = [](float f, uint32_t bits) {
                    // The remainder is made an int before 2 is subtracted; in unsigned arithmetic
                    // 0 - 2 would wrap to 4294967294 instead of giving -2.
                    const float c = f + float(int(bits % 5) - 2);
                    // Clamped before the cast, because converting a float outside the range of
                    // uint8_t is undefined. The cast truncates: 210.9 becomes 210.
                    return uint8_t(c < 0.0f ? 0.0f : c > 255.0f ? 255.0f : c);
                };
                uint8_t* p = im.pixels.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
                p[0] = channel(r, n);
                p[1] = channel(g, n >> 8);
                p[2] = channel(b, n >> 16);
                p[3] = 255;
            }
        }
    });
    return im;
}

// Built on the first call and then shared by the benchmarks until exit. It is const, so one that
// modifies pixels has to take its own copy.
const RgbaImage& Photo() {
    static const RgbaImage img = MakePhoto(kWidth, kHeight);
    return img;
}

// Always 10000 x 10000, whatever the environment variable says; its pixels take 400 MB and stay
// allocated until exit.
const RgbaImage& Photo100() {
    static const RgbaImage img = MakePhoto(10000, 10000);
    return img;
}

const RgbaImage& Noise() {
    static const RgbaImage img = [] {
        RgbaImage im{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
        // Alpha is hashed noise too, unlike in the photo, where it is 255. The index fits in 32
        // bits: even 100 MP has only 400 million bytes.
        for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = uint8_t(Hash(uint32_t(i)));
        return im;
    }();
    return img;
}

// Write callback for stb_image_write, with the output vector as its context. It appends because
// the JPEG writer delivers a file in many pieces, so a caller that reuses a vector must clear it
// first.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// The input of the PNG decode benchmarks comes from EncodePng, so a change to that encoder can
// also move the decode figures.
const std::vector<uint8_t>& PhotoPng() {
    static const std::vector<uint8_t> png = [] {
        std::vector<uint8_t> out;
        std::string error;
        EncodePng(Photo(), out, error);
        return out;
    }();
    return png;
}

const std::vector<uint8_t>& PhotoJpeg() {
    static const std::vector<uint8_t> jpeg = [] {
        std::vector<uint8_t> out;
        // Quality 90. The JPEG writer takes the four-channel buffer as it is and ignores alpha.
        stbi_write_jpg_to_func(AppendBytes, &out, kWidth, kHeight, 4, Photo().pixels.data(), 90);
        return out;
    }();
    return jpeg;
}

// The window keeps a source copy for the document; the command-line tool does not.
void Decode(benchmark::State& state, const std::vector<uint8_t>& file, bool withSource) {
    std::string error;
    for (auto _ : state) {
        // Declared inside the loop, so allocating and freeing the outputs counts towards the
        // decode time.
        RgbaImage image;
        std::vector<uint8_t> source;
        bool ok = withSource ? DecodeImageBytes(file.data(), file.size(), image, source, error)
                             : DecodeImageBytes(file.data(), file.size(), image, error);
        if (!ok) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["MB_file"] = double(file.size()) / 1e6;
}

// PhotoPng() is evaluated before Decode is entered, so building the file on first use stays
// outside the timed loop. The same holds for the three below.
void BM_DecodePng(benchmark::State& state) { Decode(state, PhotoPng(), true); }
void BM_DecodePngNoSourceCopy(benchmark::State& state) { Decode(state, PhotoPng(), false); }
void BM_DecodeJpeg(benchmark::State& state) { Decode(state, PhotoJpeg(), true); }
void BM_DecodeJpegNoSourceCopy(benchmark::State& state) { Decode(state, PhotoJpeg(), false); }

void BM_MemcpyImage(benchmark::State& state) {
    const RgbaImage& photo = Photo();
    for (auto _ : state) {
        // The new vector is allocated and zero-filled in the timed loop, so this figure includes
        // more than the bare copy that MemcpySeconds measures.
        std::vector<uint8_t> copy(photo.pixels.size());
        std::memcpy(copy.data(), photo.pixels.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

// Best of several copies of the 12 MP RGBA buffer, for the x_memcpy ratios.
double MemcpySeconds() {
    static const double seconds = [] {
        const RgbaImage& img = Photo();
        // Filling with 1 touches the pages beforehand, so no timed copy pays for first-touch page
        // faults.
        std::vector<uint8_t> dst(img.pixels.size(), 1);
        double best = 1e30;
        for (int i = 0; i < 12; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            std::memcpy(dst.data(), img.pixels.data(), img.pixels.size());
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

// stb_image_write's time and size, for the ratios of ours in the same run.
double gStbSeconds = 0;
double gStbBytes = 0;

void BM_EncodePngStbImageWrite(benchmark::State& state) {
    const RgbaImage& img = Photo();
    // The result is cached, so the call made here leaves the one at the end with just a value to
    // read.
    MemcpySeconds();
    std::vector<uint8_t> png;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // AppendBytes only adds, so without this the second file would follow the first and
        // gStbBytes would be doubled. The capacity is kept for the next iteration.
        png.clear();
        stbi_write_png_to_func(AppendBytes, &png, img.width, img.height, 4, img.pixels.data(), img.width * 4);
        benchmark::DoNotOptimize(png.data());
    }
    // Timed with its own clock because the mean is needed inside the function, for the ratio and
    // for BM_EncodePng to read later.
    gStbSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                  double(state.iterations());
    gStbBytes = double(png.size());
    state.counters["MB_file"] = gStbBytes / 1e6;
    state.counters["x_memcpy"] = gStbSeconds / MemcpySeconds();
}

void BM_EncodePng(benchmark::State& state) {
    std::string error;
    std::vector<uint8_t> png;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        png.clear();
        bool ok = EncodePng(Photo(), png, error);
        benchmark::DoNotOptimize(ok);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           double(state.iterations());
    state.counters["MB_file"] = double(png.size()) / 1e6;
    state.counters["threads"] = ParallelThreadCount();
    state.counters["x_memcpy"] = seconds / MemcpySeconds();
    // Still zero when a filter has left out the stb_image_write benchmark; the ratios are then
    // omitted. With 3 s for stb and 0.1 s for ours the first would be 30; a size ratio below 1
    // means our file is smaller.
    if (gStbSeconds > 0) {
        state.counters["x_faster_than_stb"] = gStbSeconds / seconds;
        state.counters["x_stb_size"] = double(png.size()) / gStbBytes;
    }
}

void BM_EncodePng100MP(benchmark::State& state) {
    std::string error;
    std::vector<uint8_t> png;
    for (auto _ : state) {
        png.clear();
        bool ok = EncodePng(Photo100(), png, error);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["MB_file"] = double(png.size()) / 1e6;
}

// The export as the program does it: a temporary file beside the target,
// flushed to disk, then moved over it.
void BM_SavePng100MP(benchmark::State& state) {
    // The random number keeps runs that share the temporary directory from writing to the same
    // file.
    const std::filesystem::path target = std::filesystem::temp_directory_path() /
                                         ("quillfen_io_bench_" + std::to_string(std::random_device{}()) + ".png");
    std::string error;
    for (auto _ : state) {
        // The target stays the same through the loop, so after the first successful save the later
        // ones replace an existing file.
        bool ok = SavePng(Utf8ToWidePath(target.string()), Photo100(), error);
        if (!ok) state.SkipWithError(error.c_str());
    }
    // With an error_code these filesystem calls report failure without throwing. The size has to
    // be read before the file is removed.
    std::error_code ec;
    state.counters["MB_file"] = double(std::filesystem::file_size(target, ec)) / 1e6;
    std::filesystem::remove(target, ec);
}

void BM_ApplyRemovalMask(benchmark::State& state) {
    // A private copy, so the shared photo stays as it is for the other benchmarks. It is not reset
    // between iterations.
    RgbaImage image = Photo();
    SoftMask mask(size_t(kWidth) * kHeight);
    // The low byte of the hash gives opacities from 0 to 1 in steps of 1/255; 51, for example,
    // becomes 0.2.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = float(Hash(uint32_t(i)) & 255) / 255.0f;
    for (auto _ : state) {
        ApplyRemovalMask(image, mask);
        benchmark::ClobberMemory();
    }
}

void BM_OkLabImageAllColoursDiffer(benchmark::State& state) {
    // Kept outside the loop so that later iterations can reuse its storage, in contrast to
    // BM_OkLabImageNew.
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
        // p moves four bytes per pixel, but only the three colour bytes are converted; alpha is
        // skipped.
        for (size_t i = 0; i < lab.size(); ++i, p += 4) lab[i] = SrgbToOkLab({p[0], p[1], p[2]});
        benchmark::DoNotOptimize(lab.data());
    }
}

}  // namespace

// UseRealTime reports by wall clock. The default CPU time covers the main thread and would miss
// work done on the pool's threads.
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePngNoSourceCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJpegNoSourceCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
// Must stay registered before BM_EncodePng: benchmarks run in registration order by default, and
// that one reads the time and size stored here.
BENCHMARK(BM_EncodePngStbImageWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePng100MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SavePng100MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ApplyRemovalMask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabImageAllColoursDiffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabImagePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabImageNew)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OkLabPerPixelOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_MAIN();
