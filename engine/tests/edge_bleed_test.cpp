#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/edge_bleed.h"
#include "fill_fixtures.h"

namespace {

// Every visible pixel tried for every clear one, columns left to right and
// each column top to bottom; only a strictly nearer pixel replaces the best.
RgbaImage ReferenceBleed(const RgbaImage& img) {
    RgbaImage out = img;
    const int64_t w = img.width, h = img.height;
    std::vector<std::pair<int64_t, int64_t>> visible;
    for (int64_t x = 0; x < w; ++x)
        for (int64_t y = 0; y < h; ++y)
            if (img.pixels[size_t((y * w + x) * 4 + 3)]) visible.push_back({x, y});
    if (visible.empty()) return out;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint8_t* p = &out.pixels[size_t((y * w + x) * 4)];
            if (p[3]) continue;
            int64_t best = -1;
            std::pair<int64_t, int64_t> at;
            for (auto [vx, vy] : visible) {
                const int64_t d = (vx - x) * (vx - x) + (vy - y) * (vy - y);
                if (best < 0 || d < best) {
                    best = d;
                    at = {vx, vy};
                }
            }
            const uint8_t* src = &img.pixels[size_t((at.second * w + at.first) * 4)];
            p[0] = src[0];
            p[1] = src[1];
            p[2] = src[2];
        }
    return out;
}

// Random colours everywhere (under alpha 0 too); visible pixels in sparse
// points, in blotches, or nearly everywhere, with some partial alpha.
RgbaImage RandomBleedImage(std::mt19937& rng, int32_t w, int32_t h, int visiblePerMille, int blotches) {
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c) img.pixels[i + c] = uint8_t(uni(0, 255));
        const int roll = uni(0, 999);
        img.pixels[i + 3] = roll < visiblePerMille ? uint8_t(roll % 3 ? 255 : uni(1, 254)) : 0;
    }
    for (int b = 0; b < blotches; ++b) {
        const int cx = uni(0, w - 1), cy = uni(0, h - 1), r = uni(0, 6);
        const Rgba c{uint8_t(uni(0, 255)), uint8_t(uni(0, 255)), uint8_t(uni(0, 255)), 255};
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) SetPixel(img, x, y, c);
    }
    return img;
}

Rgba PixelAt(const RgbaImage& img, int32_t x, int32_t y) {
    const uint8_t* p = &img.pixels[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(BleedEdgeColours, TiesGoToTheLeftmostColumnThenTheTopmostPixel) {
    const Rgba red{220, 20, 30, 255}, blue{20, 40, 200, 255}, clear{0, 0, 0, 0};
    struct Case {
        int32_t w, h;
        std::vector<std::pair<int32_t, int32_t>> redAt, blueAt;
        int32_t x, y;  // a clear pixel and the colour it must take
        Rgba expected;
    };
    const Case cases[] = {
        {5, 1, {{4, 0}}, {{0, 0}}, 2, 0, blue},          // left beats right at equal distance
        {1, 5, {{0, 4}}, {{0, 0}}, 0, 2, blue},          // top beats bottom
        {3, 3, {{2, 0}}, {{0, 2}}, 1, 1, blue},          // column decides before row
        {4, 3, {{0, 0}}, {{3, 1}}, 2, 1, blue},          // nearer wins whatever its position
        {7, 4, {{6, 3}, {0, 0}}, {{3, 3}}, 3, 0, red},   // (0, 0) and (3, 3) both 3 away: column 0 wins
    };
    for (const Case& c : cases) {
        RgbaImage img = SolidImage(c.w, c.h, clear);
        for (auto [x, y] : c.redAt) SetPixel(img, x, y, red);
        for (auto [x, y] : c.blueAt) SetPixel(img, x, y, blue);
        const RgbaImage expected = ReferenceBleed(img);
        BleedEdgeColours(img);
        EXPECT_EQ(img.pixels, expected.pixels) << c.w << "x" << c.h;
        const Rgba got = PixelAt(img, c.x, c.y);
        EXPECT_EQ(got.r, c.expected.r) << c.w << "x" << c.h;
        EXPECT_EQ(got.b, c.expected.b) << c.w << "x" << c.h;
        EXPECT_EQ(got.a, 0) << c.w << "x" << c.h;
    }
}

TEST(BleedEdgeColours, MatchesTheBruteForceNearestPixel) {
    // Odd and strip-shaped sizes, sparse points (many exact ties), blotches
    // and nearly opaque images; the larger ones are split over threads, and
    // the tall ones carry visible rows across the bands of the column pass.
    struct Size {
        int32_t w, h;
    };
    const Size sizes[] = {{1, 1}, {1, 23}, {23, 1}, {2, 2}, {7, 5}, {13, 11}, {64, 9}, {65, 17}, {130, 40}, {257, 70}, {3, 200}, {5, 331}};
    std::mt19937 rng(31337);
    for (const Size s : sizes)
        for (int perMille : {2, 30, 500, 990})
            for (int blotches : {0, 3}) {
                RgbaImage img = RandomBleedImage(rng, s.w, s.h, perMille, blotches);
                const RgbaImage expected = ReferenceBleed(img);
                BleedEdgeColours(img);
                ASSERT_EQ(img.pixels, expected.pixels) << s.w << "x" << s.h << " visible " << perMille << "/1000";
            }
}

TEST(BleedEdgeColours, LargeSparseImageSplitOverThreads) {
    // Wide and tall enough for both passes to run on several threads.
    std::mt19937 rng(5);
    RgbaImage img = RandomBleedImage(rng, 731, 397, 0, 0);
    for (int i = 0; i < 60; ++i)
        SetPixel(img, std::uniform_int_distribution<int>(0, 730)(rng), std::uniform_int_distribution<int>(0, 396)(rng),
                 Rgba{uint8_t(i * 4), uint8_t(255 - i), uint8_t(i * 3), uint8_t(1 + i)});
    const RgbaImage expected = ReferenceBleed(img);
    BleedEdgeColours(img);
    EXPECT_EQ(img.pixels, expected.pixels);
}

TEST(BleedEdgeColours, LeavesImagesWithNothingToDoAlone) {
    std::mt19937 rng(11);
    RgbaImage allClear = RandomBleedImage(rng, 9, 7, 0, 0);  // colours under alpha 0 are kept
    RgbaImage allVisible = RandomBleedImage(rng, 9, 7, 1000, 0);
    for (RgbaImage* img : {&allClear, &allVisible}) {
        const RgbaImage before = *img;
        BleedEdgeColours(*img);
        EXPECT_EQ(img->pixels, before.pixels);
    }
    RgbaImage invalid{3, 3, std::vector<uint8_t>(35, 0)};
    BleedEdgeColours(invalid);
    EXPECT_EQ(invalid.pixels, std::vector<uint8_t>(35, 0));
}

}  // namespace
