// The fast fill (precomputed match bits, word scans, parallel passes) against
// the plain fill, on random scenes of odd sizes and every option combination.
#include <gtest/gtest.h>

#include "engine/magic_wand.h"
#include "fill_fixtures.h"

namespace {

// Mostly odd sizes, including single pixels, rows and columns. Only 301 x 203, with 61103 pixels,
// passes the threshold of 10000 for the reduced run.
const std::pair<int32_t, int32_t> kSizes[] = {{1, 1}, {1, 41}, {41, 1}, {2, 3}, {9, 7}, {17, 13}, {71, 65}, {301, 203}};

TEST(FillReference, AutoMaskMatchesThePlainFillForEveryOption) {
    uint32_t seed = 1;
    for (auto [w, h] : kSizes) {
        const bool large = int64_t(w) * h > 10000;
        for (int scene = 0; scene < (large ? 1 : 2); ++scene) {
            RgbaImage img = RandomScene(w, h, seed++);
            // Each of the five bits switches one option, so 0 to 31 covers all combinations.
            for (int bits = 0; bits < 32; ++bits) {
                RemovalParams p;
                p.gradientAdapt = bits & 1;
                p.perceptual = bits & 2;
                p.cleanup = bits & 4;
                p.autoTolerance = bits & 8;
                p.colorCount = bits & 16 ? 3 : 1;
                // 0 allows the least difference, and 300 lies above the 255 at which the reference
                // clamps.
                for (int tolerance : {0, 20, 45, 300}) {
                    // The large scene runs one tolerance for each option set: 20 when the
                    // perceptual bit is on, otherwise 45.
                    if (large && tolerance != ((bits >> 1) % 2 ? 20 : 45)) continue;
                    p.tolerance = tolerance;
                    ASSERT_EQ(ComputeAutoMask(img, p), ReferenceAutoMask(img, p))
                        << w << "x" << h << " scene " << scene << " options " << bits << " tolerance " << tolerance;
                }
            }
        }
    }
}

TEST(FillReference, WandMatchesThePlainFill) {
    uint32_t seed = 100;
    for (auto [w, h] : kSizes) {
        RgbaImage img = RandomScene(w, h, seed++);
        OkLabImage lab = ComputeOkLabImage(img);
        // seed has already moved on, so the clicks use a different sequence from the scene they
        // fall on.
        std::mt19937 rng(seed);
        for (int click = 0; click < 6; ++click) {
            int32_t x = std::uniform_int_distribution<int32_t>(0, w - 1)(rng);
            int32_t y = std::uniform_int_distribution<int32_t>(0, h - 1)(rng);
            const uint8_t* px = img.pixels.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            for (int bits = 0; bits < 4; ++bits) {
                RemovalParams p;
                p.gradientAdapt = bits & 1;
                p.perceptual = bits & 2;
                p.tolerance = 25;
                HardMask expected(size_t(w) * size_t(h), 0);
                // A click on a fully transparent pixel must select nothing, so the expected mask
                // stays empty.
                if (px[3] != 0) {
                    size_t i = size_t(y) * size_t(w) + size_t(x);
                    // The reference is the clicked pixel's own colour in both colour spaces;
                    // whether lab is passed to the fill decides which image data is available.
                    FloodSeed s{x, y, {px[0], px[1], px[2]}, lab[i]};
                    ReferenceFloodFill(img, p.perceptual ? &lab : nullptr, p, {s}, expected);
                }
                ASSERT_EQ(ComputeWandMask(img, x, y, p), expected) << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
}

TEST(FillReference, ManyDistinctFixedReferencesMatchThePlainFill) {
    // More references than the precomputed bits can hold take the direct path.
    RgbaImage img = RandomScene(53, 37, 7);
    OkLabImage lab = ComputeOkLabImage(img);
    for (bool perceptual : {false, true}) {
        RemovalParams p;
        p.perceptual = perceptual;
        p.tolerance = 40;
        for (int refs : {8, 9, 12}) {
            std::vector<FloodSeed> seeds;
            for (int k = 0; k < 30; ++k) {
                // 17 shares no factor with 53, so the 30 seeds fall in 30 different columns.
                int32_t x = (k * 17) % 53, y = (k * 11) % 37;
                // k % refs yields exactly refs different colours. Red wraps past 255, as 30 * 11 =
                // 330 becomes 74, but green differs for each value and keeps the colours distinct.
                Rgb8 c{uint8_t(30 * (k % refs)), uint8_t(200 - 15 * (k % refs)), 120};
                seeds.push_back({x, y, c, SrgbToOkLab(c)});
            }
            // Both masks start as separate copies of zeros, so neither fill sees the other's
            // result.
            HardMask expected(img.pixels.size() / 4, 0), fast = expected;
            ReferenceFloodFill(img, perceptual ? &lab : nullptr, p, seeds, expected);
            FloodFillMask(img, perceptual ? &lab : nullptr, p, seeds, fast);
            ASSERT_EQ(fast, expected) << refs << " references, perceptual " << perceptual;
        }
    }
}

}  // namespace
