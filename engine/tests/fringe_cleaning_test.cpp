/*
 * Checks that CleanColorFringe takes the border colour out of partly transparent pixels in place,
 * by solving the blend for each colour channel and leaving alpha as it was. Hand-worked pixels
 * inside a uniform frame fix the numbers, a plain loop over random bytes must give the same bytes,
 * and malformed images must stay unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "engine/colour_metrics.h"
#include "engine/fringe_cleaning.h"

namespace {

// A 5 x 4 image with a uniform border colour and the given interior pixels.
RgbaImage Framed(Rgb8 border, const std::vector<std::array<uint8_t, 4>>& inner) {
    RgbaImage img{5, 4, {}};
    for (int i = 0; i < 20; ++i) img.pixels.insert(img.pixels.end(), {border.r, border.g, border.b, 255});
    size_t k = 0;
    // Fills the 3 x 2 interior row by row. Fewer than six pixels leave the rest in the border
    // colour, and extra ones are ignored.
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 3 && k < inner.size(); ++x, ++k)
            std::copy(inner[k].begin(), inner[k].end(), img.pixels.begin() + (y * 5 + x) * 4);
    return img;
}

// Uses the same order as Framed, so index 4 is x = 2, y = 2.
std::array<uint8_t, 4> PixelAt(const RgbaImage& img, int index) {
    const int x = 1 + index % 3, y = 1 + index / 3;
    const uint8_t* p = &img.pixels[size_t(y * 5 + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST(CleanColorFringe, SolvesPartialPixelsAgainstTheBorderColour) {
    struct Case {
        Rgb8 border;
        std::array<uint8_t, 4> in, out;
    };
    // First row: alpha 128 is a = 0.502, and white contributes 255 - 128 = 127, so (200 - 127) /
    // 0.502 = 145.4, stored as 145. In the second row 0 - 127 is negative and clamps to 0.
    const Case cases[] = {
        {{255, 255, 255}, {200, 200, 200, 128}, {145, 145, 145, 128}},
        {{255, 255, 255}, {0, 0, 0, 128}, {0, 0, 0, 128}},        // darker than a blend explains
        {{255, 255, 255}, {100, 100, 100, 1}, {0, 0, 0, 1}},
        {{0, 0, 0}, {10, 10, 10, 200}, {12, 12, 12, 200}},        // black: c / a
        {{0, 0, 0}, {250, 10, 0, 100}, {255, 25, 0, 100}},        // clamped at 255
        {{255, 0, 0}, {200, 100, 50, 128}, {145, 199, 99, 128}},  // per channel: red border
        {{30, 60, 90}, {1, 2, 3, 255}, {1, 2, 3, 255}},           // opaque untouched
        {{30, 60, 90}, {1, 2, 3, 0}, {1, 2, 3, 0}},               // transparent untouched
    };
    for (const Case& c : cases) {
        RgbaImage img = Framed(c.border, {c.in});
        CleanColorFringe(img);
        EXPECT_EQ(PixelAt(img, 0), c.out) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << " a="
                                          << int(c.in[3]);
        for (int i = 0; i < 20; ++i) {
            // Pixel 6 is x = 1, y = 1, the one under test.
            if (i == 6) continue;
            EXPECT_EQ(img.pixels[size_t(i) * 4 + 3], 255) << "border pixel " << i;
        }
    }
}

TEST(CleanColorFringe, MatchesPlainLoopOnARandomImage) {
    const int32_t w = 211, h = 157;
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> byte(0, 255);
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (uint8_t& v : img.pixels) v = uint8_t(byte(rng));
    RgbaImage expect = img;
    // Estimated once from the untouched image, before any pixel is rewritten.
    const Rgb8 bg = EstimateBackgroundColor(img);
    const float bgc[3] = {float(bg.r), float(bg.g), float(bg.b)};
    for (size_t i = 0; i < expect.pixels.size(); i += 4) {
        const uint8_t alpha = expect.pixels[i + 3];
        // Alpha 0 would divide by zero, and at 255 there is no background share to remove.
        if (alpha == 0 || alpha == 255) continue;
        const float a = float(alpha) / 255.0f;
        for (int c = 0; c < 3; ++c) {
            float v = (float(expect.pixels[i + c]) - bgc[c] * (1.0f - a)) / a;
            v = std::min(255.0f, std::max(0.0f, v));
            // The conversion cuts off the fraction: 10 at alpha 200 over black gives 12.75 and is
            // stored as 12. Clamping comes first because converting a float outside the byte range
            // is undefined.
            expect.pixels[i + c] = uint8_t(v);
        }
    }
    CleanColorFringe(img);
    EXPECT_EQ(img.pixels, expect.pixels);
}

TEST(CleanColorFringe, InvalidImageIsLeftAlone) {
    // 3 x 3 pixels need 36 bytes, and this buffer is one short.
    RgbaImage img{3, 3, std::vector<uint8_t>(35, 100)};
    CleanColorFringe(img);
    EXPECT_EQ(img.pixels, std::vector<uint8_t>(35, 100));
    RgbaImage empty;
    CleanColorFringe(empty);
    EXPECT_TRUE(empty.pixels.empty());
}
