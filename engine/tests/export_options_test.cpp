/*
 * Tests the export steps from the bottom up: the rectangle around the visible pixels, the crop to
 * it, the plane of alpha bytes, and then the call that combines them according to its options.
 * Crops of random images are compared with a plain pixel-by-pixel copy, and the combined call with
 * the single steps chained by hand, so its test relies on the earlier ones to prove those steps.
 * Rectangles are half-open, and alpha 1 is enough to make a pixel visible.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/edge_bleed.h"
#include "engine/export_options.h"
#include "fill_fixtures.h"

namespace {

// The blue has alpha 0 but a real colour, so a test can tell whether the colour under a clear
// pixel was kept.
const Rgba kRed{220, 30, 20, 255}, kBlue{20, 40, 210, 0};

// Red content on a clear blue backdrop, 9 x 7: a red block at columns 3..5,
// rows 2..3, and one faint (alpha 1) pixel at (6, 4), so the box is 3..6 x 2..4.
RgbaImage RedOnBlue() {
    RgbaImage img = SolidImage(9, 7, kBlue);
    FillRect(img, 3, 2, 6, 4, kRed);
    SetPixel(img, 6, 4, Rgba{200, 10, 10, 1});
    return img;
}

bool SameRect(const TrimRect& a, const TrimRect& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

std::string Str(const TrimRect& r) {
    return std::to_string(r.x0) + "," + std::to_string(r.y0) + " - " + std::to_string(r.x1) + "," + std::to_string(r.y1);
}

// Copies all four channels, clear pixels included, as the independent answer for TrimToContent.
// The rectangle must lie inside the image, since nothing is clipped here.
RgbaImage Crop(const RgbaImage& img, const TrimRect& r) {
    RgbaImage out{r.x1 - r.x0, r.y1 - r.y0, {}};
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 4; ++c) out.pixels.push_back(img.pixels[(size_t(y) * size_t(img.width) + size_t(x)) * 4 + size_t(c)]);
    return out;
}

// Clear pixels get random colours too, so a crop that is off by one pixel shows. Visible ones get
// alpha 1 to 255, and a visiblePercent of 0 gives a wholly clear image.
RgbaImage RandomSparseImage(std::mt19937& rng, int32_t w, int32_t h, int visiblePercent) {
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c) img.pixels[i + c] = uint8_t(rng());
        img.pixels[i + 3] = std::uniform_int_distribution<int>(0, 99)(rng) < visiblePercent ? uint8_t(1 + rng() % 255) : 0;
    }
    return img;
}

TEST(TrimRectForAlpha, BoundingBoxOfVisiblePixelsGrownAndClipped) {
    struct Case {
        int32_t padding;
        TrimRect expected;
    };
    // Padding 2 turns 3,2 - 7,5 into 1,0 - 9,7, which just reaches the right and bottom edges;
    // from 3 on, all four sides are clipped.
    const Case cases[] = {
        {0, {3, 2, 7, 5}},     {1, {2, 1, 8, 6}},      {2, {1, 0, 9, 7}},
        {3, {0, 0, 9, 7}},     {1000, {0, 0, 9, 7}},   {-4, {3, 2, 7, 5}},  // below the range acts as 0
    };
    const RgbaImage img = RedOnBlue();
    for (const Case& c : cases) {
        const TrimRect r = TrimRectForAlpha(img, c.padding);
        EXPECT_TRUE(SameRect(r, c.expected)) << "padding " << c.padding << ": " << Str(r);
    }
    // Above the range acts as the maximum: one visible pixel in the middle of a 2101-wide strip.
    RgbaImage strip = SolidImage(2101, 1, kBlue);
    // With the maximum of 1000 the box runs from 1050 - 1000 = 50 to 1051 + 1000 = 2051. The strip
    // leaves 50 columns free on both sides, so an unlimited 5000 would give a different rectangle.
    SetPixel(strip, 1050, 0, kRed);
    EXPECT_TRUE(SameRect(TrimRectForAlpha(strip, 5000), TrimRect{50, 0, 2051, 1}));
    EXPECT_TRUE(SameRect(TrimRectForAlpha(strip, kTrimPaddingRange.maxValue), TrimRect{50, 0, 2051, 1}));
}

TEST(TrimRectForAlpha, NothingVisibleKeepsTheWholeImageAndInvalidGivesNothing) {
    const RgbaImage clear = SolidImage(5, 3, kBlue);
    EXPECT_TRUE(SameRect(TrimRectForAlpha(clear, 0), TrimRect{0, 0, 5, 3}));
    // With no visible pixel there is no box to grow, so the padding of 2 changes nothing.
    EXPECT_EQ(TrimToContent(clear, 2).pixels, clear.pixels);
    const RgbaImage invalid{4, 4, std::vector<uint8_t>(10)};
    EXPECT_TRUE(SameRect(TrimRectForAlpha(invalid, 0), TrimRect{}));
    EXPECT_EQ(TrimToContent(invalid, 0).width, 0);
    EXPECT_TRUE(TrimToContent(invalid, 0).pixels.empty());
    EXPECT_TRUE(AlphaPlane(invalid).empty());
}

TEST(TrimToContent, CropsTheRectangleExactly) {
    const RgbaImage img = RedOnBlue();
    const RgbaImage trimmed = TrimToContent(img, 0);
    ASSERT_EQ(trimmed.width, 4);
    ASSERT_EQ(trimmed.height, 3);
    // Row 0: red, red, red, then the clear blue beside the faint pixel's column.
    const std::vector<uint8_t> row0{220, 30, 20, 255, 220, 30, 20, 255, 220, 30, 20, 255, 20, 40, 210, 0};
    EXPECT_EQ(std::vector<uint8_t>(trimmed.pixels.begin(), trimmed.pixels.begin() + 16), row0);
    // The last pixel of the crop is the faint one from (6, 4), which proves that alpha 1 stretched
    // the box.
    EXPECT_EQ(std::vector<uint8_t>(trimmed.pixels.end() - 4, trimmed.pixels.end()), (std::vector<uint8_t>{200, 10, 10, 1}));
    std::mt19937 rng(3);
    for (int trial = 0; trial < 40; ++trial) {
        const int32_t w = 1 + int32_t(rng() % 90), h = 1 + int32_t(rng() % 70);
        // Every fourth image is wholly clear and takes the path that keeps the full size.
        const RgbaImage r = RandomSparseImage(rng, w, h, trial % 4 == 0 ? 0 : 1);
        const int32_t padding = int32_t(rng() % 5);
        // The expected crop uses the rectangle from TrimRectForAlpha itself, so this proves the
        // copying only; the table of paddings above checks the rectangle.
        EXPECT_EQ(TrimToContent(r, padding).pixels, Crop(r, TrimRectForAlpha(r, padding)).pixels) << w << "x" << h;
    }
}

TEST(AlphaPlane, OneByteOfAlphaPerPixel) {
    const std::vector<uint8_t> plane = AlphaPlane(RedOnBlue());
    ASSERT_EQ(plane.size(), 63u);
    std::vector<uint8_t> expected(63, 0);
    for (int32_t y = 2; y < 4; ++y)
        for (int32_t x = 3; x < 6; ++x) expected[size_t(y * 9 + x)] = 255;
    expected[4 * 9 + 6] = 1;
    EXPECT_EQ(plane, expected);
}

TEST(ApplyExportOptions, DefaultsLeaveTheCopyByteForByte) {
    std::mt19937 rng(17);
    for (RgbaImage img : {RedOnBlue(), RandomSparseImage(rng, 37, 23, 30), SolidImage(3, 2, kBlue)}) {
        const RgbaImage before = img;
        EXPECT_TRUE(ApplyExportOptions(img, ExportOptions{}).empty());
        EXPECT_EQ(img.width, before.width);
        EXPECT_EQ(img.height, before.height);
        EXPECT_EQ(img.pixels, before.pixels);
    }
}

TEST(ApplyExportOptions, TrimThenBleedThenMask) {
    std::mt19937 rng(23);
    for (int trial = 0; trial < 24; ++trial) {
        const int32_t w = 1 + int32_t(rng() % 60), h = 1 + int32_t(rng() % 50);
        const RgbaImage source = RandomSparseImage(rng, w, h, trial % 6 == 0 ? 0 : 3);
        // Each bit switches one option, so the eight values cover every combination: 5, for
        // example, is trim with maskOnly.
        for (int flags = 0; flags < 8; ++flags) {
            ExportOptions o;
            o.trim = flags & 1;
            o.bleed = flags & 2;
            o.maskOnly = flags & 4;
            o.padding = int32_t(rng() % 4);
            RgbaImage expected = o.trim ? TrimToContent(source, o.padding) : source;
            // Bleeding changes colours and never alpha, so a mask does not need it. For masks only
            // the size and the plane are compared, not the pixels left in got.
            if (o.bleed && !o.maskOnly) BleedEdgeColours(expected);
            RgbaImage got = source;
            const std::vector<uint8_t> plane = ApplyExportOptions(got, o);
            EXPECT_EQ(got.width, expected.width);
            EXPECT_EQ(got.height, expected.height);
            if (o.maskOnly) {
                EXPECT_EQ(plane, AlphaPlane(expected)) << flags;
                EXPECT_EQ(plane.size(), size_t(got.width) * size_t(got.height));
            } else {
                EXPECT_TRUE(plane.empty());
                EXPECT_EQ(got.pixels, expected.pixels) << w << "x" << h << " flags " << flags;
            }
        }
    }
    RgbaImage invalid{2, 2, std::vector<uint8_t>(3, 9)};
    // Three bytes cannot hold 2 x 2 pixels, which need 16: even with every option on, no plane
    // comes back and the bytes stay as they were.
    EXPECT_TRUE(ApplyExportOptions(invalid, ExportOptions{true, 1, true, true}).empty());
    EXPECT_EQ(invalid.pixels, std::vector<uint8_t>(3, 9));
}

}  // namespace
