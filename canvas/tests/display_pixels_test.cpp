/*
 * Checks the premultiplied BGRA bytes that the display builders write for a whole image, for a
 * rectangle and with threads. A DisplaySource only points at the image, the optional mask and the
 * optional source pixels, so each test keeps those alive until the build is done. The small tests
 * compare single pixels of a 3 x 2 image with values worked out by hand. The last test uses a
 * large random image and compares the builders with each other.
 */
#include "canvas/display_pixels.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support/test_images.h"

namespace {

// 3 x 2 blue with a red pixel at the top and a half-transparent red one at the
// bottom right, so R/B swaps and row flips show.
RgbaImage RedPixelsOnBlue() {
    RgbaImage image = SolidImage(3, 2, {0, 0, 255, 255});
    SetPixel(image, 1, 0, {255, 0, 0, 255});
    SetPixel(image, 2, 1, {255, 0, 0, 128});
    return image;
}

// Four bytes per pixel, row by row: (2, 1) at width 3 starts at (1 * 3 + 2) * 4 = 20.
std::vector<uint8_t> Pixel(const std::vector<uint8_t>& bgra, int32_t width, int32_t x, int32_t y) {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {bgra[i], bgra[i + 1], bgra[i + 2], bgra[i + 3]};
}

TEST(DisplayPixels, PremultipliesIntoBgraOrder) {
    const RgbaImage image = RedPixelsOnBlue();
    // The 0xEE filling makes a byte that the build leaves out stand out from a written one.
    std::vector<uint8_t> buffer(image.pixels.size(), 0xEE);
    DisplaySource source;
    source.image = &image;
    BuildAllDisplayPixels(source, buffer);
    EXPECT_EQ(Pixel(buffer, 3, 1, 0), (std::vector<uint8_t>{0, 0, 255, 255}));   // red
    EXPECT_EQ(Pixel(buffer, 3, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));   // blue
    EXPECT_EQ(Pixel(buffer, 3, 2, 1), (std::vector<uint8_t>{0, 0, 128, 128}));   // 255 * 128 rounds to 128
}

TEST(DisplayPixels, PreviewTruncatesWhereTheApplyRounds) {
    RgbaImage image = RedPixelsOnBlue();
    // One value per pixel, row by row, giving the share of alpha to take away. The 2.0 and -1.0
    // lie outside 0 to 1 to show that the builder limits them.
    const SoftMask mask = {0.5f, 0.0f, 1.0f, 0.25f, 2.0f, -1.0f};
    std::vector<uint8_t> buffer(image.pixels.size(), 0);
    DisplaySource source;
    source.image = &image;
    source.previewMask = &mask;
    BuildAllDisplayPixels(source, buffer);
    // The colour is multiplied by the reduced alpha, so blue drops to 127 along with it.
    EXPECT_EQ(Pixel(buffer, 3, 0, 0), (std::vector<uint8_t>{127, 0, 0, 127}));  // 127.5 truncated
    EXPECT_EQ(Pixel(buffer, 3, 1, 0)[3], 255);
    // A mask value of 1 clears the colour too, since premultiplied colour cannot exceed its alpha.
    EXPECT_EQ(Pixel(buffer, 3, 2, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(Pixel(buffer, 3, 0, 1)[3], 191);                                 // 191.25
    EXPECT_EQ(Pixel(buffer, 3, 1, 1)[3], 0);                                   // beyond 1: nothing left
    EXPECT_EQ(Pixel(buffer, 3, 2, 1)[3], 128);                                 // below 0 never raises alpha

    ApplyRemovalMask(image, mask);
    // 255 * 0.5 = 127.5 becomes 128 here but 127 in the preview, so the two may differ by one step
    // and must not be compared for equality.
    EXPECT_EQ(image.pixels[3], 128);  // the same mask applied rounds up
}

TEST(DisplayPixels, WrongSizeMaskIsIgnoredAndSourceViewHidesThePreview) {
    const RgbaImage image = RedPixelsOnBlue();
    std::vector<uint8_t> source = image.pixels;
    // Byte 3 is the alpha of pixel (0, 0). With 64 here and 255 in the working image, the result
    // tells which of the two was drawn.
    source[3] = 64;  // the pixel as loaded was partly transparent
    // A 3 x 2 image needs six mask values. With five the whole mask is ignored, not just the
    // missing pixel, so alpha stays 255.
    const SoftMask shortMask(5, 1.0f);
    const SoftMask fullMask(6, 1.0f);
    struct Case {
        const char* name;
        const SoftMask* mask;
        bool showSource;
        const std::vector<uint8_t>* sourcePixels;
        uint8_t alpha00;
    };
    // Four bytes instead of 24. The source view then counts as off, so the mask applies again and
    // alpha becomes 0 rather than 255.
    const std::vector<uint8_t> wrongSource(4, 0);
    const Case cases[] = {
        {"mask one value short", &shortMask, false, &source, 255},
        {"full mask", &fullMask, false, &source, 0},
        {"source view hides the mask", &fullMask, true, &source, 64},
        {"source of the wrong size falls back to the working pixels", &fullMask, true, &wrongSource, 0},
        {"preview shown again once the source view is off", &fullMask, false, &source, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(image.pixels.size(), 0);
        DisplaySource ds{&image, c.sourcePixels, c.mask, c.showSource};
        BuildAllDisplayPixels(ds, buffer);
        EXPECT_EQ(buffer[3], c.alpha00);
    }
}

TEST(DisplayPixels, RectangleTouchesOnlyItsPixels) {
    const RgbaImage image = RedPixelsOnBlue();
    std::vector<uint8_t> buffer(image.pixels.size(), 0xEE);
    DisplaySource source;
    source.image = &image;
    // Right and bottom edges are exclusive: this covers only the pixels (1, 1) and (2, 1).
    BuildDisplayPixels(source, {1, 1, 3, 2}, buffer);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            const bool inside = y == 1 && x >= 1;
            // The test works because neither inside pixel comes out with 0xEE: they are blue (255,
            // 0, 0, 255) and half red (0, 0, 128, 128).
            EXPECT_EQ(Pixel(buffer, 3, x, y)[0] == 0xEE && Pixel(buffer, 3, x, y)[3] == 0xEE, !inside)
                << x << "," << y;
        }
    }
    // Rectangles reaching outside the image, empty ones and a wrong buffer change nothing.
    std::vector<uint8_t> untouched(image.pixels.size(), 0xEE);
    // In turn: a left edge below 0, a right edge of 4 in an image 3 wide, and equal left and right
    // edges. The first two are refused whole, not clipped to the image.
    for (PixelRect r : {PixelRect{-1, 0, 2, 2}, PixelRect{0, 0, 4, 1}, PixelRect{2, 0, 2, 2}}) {
        BuildDisplayPixels(source, r, untouched);
    }
    EXPECT_EQ(untouched, std::vector<uint8_t>(image.pixels.size(), 0xEE));
    // The image needs 24 bytes, so a buffer of 8 must be left alone instead of being partly
    // filled.
    std::vector<uint8_t> small(8, 0xEE);
    BuildAllDisplayPixels(source, small);
    EXPECT_EQ(small, std::vector<uint8_t>(8, 0xEE));
}

// The threaded whole-image build must give the bytes of the row-by-row one.
TEST(DisplayPixels, ThreadedBuildMatchesRectangles) {
    RgbaImage image;
    image.width = 613;
    image.height = 911;
    image.pixels.resize(size_t(image.width) * image.height * 4);
    // A fixed seed repeats the same pixels and mask on each run with the same library, so a
    // mismatch can be reproduced.
    std::srand(7);
    for (auto& b : image.pixels) b = uint8_t(std::rand());
    SoftMask mask(size_t(image.width) * image.height);
    for (auto& m : mask) m = float(std::rand() % 1001) / 1000.0f;
    DisplaySource source{&image, nullptr, &mask, false};
    std::vector<uint8_t> whole(image.pixels.size()), pieces(image.pixels.size());
    BuildAllDisplayPixels(source, whole);
    // Strips of 100 rows; the last one is cut by std::min to rows 900 to 910.
    for (int32_t y = 0; y < image.height; y += 100) {
        BuildDisplayPixels(source, {0, y, image.width, std::min(y + 100, image.height)}, pieces);
    }
    EXPECT_EQ(whole, pieces);
    // A threaded rectangle writes the bytes of the plain one and nothing around it.
    for (PixelRect r : {PixelRect{0, 300, 613, 701}, PixelRect{17, 3, 600, 905}, PixelRect{612, 0, 613, 911}}) {
        // Both buffers start as 0xEE, so a threaded write outside the rectangle shows as a
        // difference. The last rectangle is a single column, the narrowest case.
        std::vector<uint8_t> threaded(image.pixels.size(), 0xEE), plain(image.pixels.size(), 0xEE);
        BuildDisplayPixelsThreaded(source, r, threaded);
        BuildDisplayPixels(source, r, plain);
        EXPECT_EQ(threaded, plain) << r.x0 << "," << r.y0;
    }
}

}  // namespace
