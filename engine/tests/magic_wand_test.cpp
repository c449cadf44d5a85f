#include <gtest/gtest.h>

#include "engine/magic_wand.h"
#include "fill_fixtures.h"

namespace {

const Rgba kRed{200, 30, 20, 255};
const Rgba kBlue{20, 40, 210, 255};

// Red on blue, asymmetric: an L of red, a red speck touching it diagonally,
// one red pixel off by one in green, and a separate red pixel far away.
RgbaImage Scene() {
    RgbaImage img = SolidImage(7, 5, kBlue);
    FillRect(img, 0, 0, 3, 1, kRed);
    FillRect(img, 0, 1, 1, 4, kRed);
    SetPixel(img, 1, 4, kRed);               // diagonal to (0, 3)
    SetPixel(img, 2, 1, {200, 31, 20, 255});  // 1 away in green
    SetPixel(img, 6, 4, kRed);
    return img;
}

RemovalParams Params(int tolerance) {
    RemovalParams p;
    p.tolerance = tolerance;
    return p;
}

TEST(MagicWand, InvalidImageOutsideClickAndTransparentClick) {
    EXPECT_TRUE(ComputeWandMask(RgbaImage{}, 0, 0, RemovalParams{}).empty());
    RgbaImage img = Scene();
    SetPixel(img, 4, 2, {20, 40, 210, 0});
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {7, 0}, {0, 5}, {4, 2}}) {
        HardMask m = ComputeWandMask(img, x, y, RemovalParams{});
        ASSERT_EQ(m.size(), 35u);
        EXPECT_EQ(CountSet(m), 0) << x << "," << y;
    }
}

TEST(MagicWand, ToleranceZeroTakesTheExactEightConnectedRegion) {
    EXPECT_EQ(MaskPicture(ComputeWandMask(Scene(), 0, 2, Params(0)), 7),
              "###....\n"
              "#......\n"
              "#......\n"
              "#......\n"
              ".#.....\n");
    EXPECT_EQ(MaskPicture(ComputeWandMask(Scene(), 2, 0, Params(1)), 7),
              "###....\n"
              "#.#....\n"
              "#......\n"
              "#......\n"
              ".#.....\n");
}

TEST(MagicWand, IgnoresAutomaticOptionsAndCleanup) {
    RemovalParams p = Params(0);
    p.autoTolerance = true;   // the slider's tolerance still holds
    p.colorCount = 3;         // and the comparison stays RGB
    p.cleanup = true;         // and no despeckle: the single pixel stays a single pixel
    HardMask m = ComputeWandMask(Scene(), 6, 4, p);
    EXPECT_EQ(CountSet(m), 1);
    EXPECT_EQ(m[34], 1);

    // 30 per channel from black is within RGB tolerance 32 but far in OKLab.
    RgbaImage dark = SolidImage(3, 1, {0, 0, 0, 255});
    SetPixel(dark, 2, 0, {0, 0, 30, 255});
    RemovalParams q = Params(32);
    q.colorCount = 3;
    EXPECT_EQ(CountSet(ComputeWandMask(dark, 0, 0, q)), 3);
    q.perceptual = true;
    EXPECT_EQ(CountSet(ComputeWandMask(dark, 0, 0, q)), 2);
}

TEST(MagicWand, TransparentPixelsBoundTheRegionAndASecondClickMarksNothing) {
    RgbaImage img = SolidImage(5, 3, kBlue);
    for (int y = 0; y < 3; ++y) SetPixel(img, 2, y, {20, 40, 210, 0});
    SetPixel(img, 0, 1, {20, 40, 210, 90});  // partly transparent: filled by colour
    HardMask first = ComputeWandMask(img, 0, 0, Params(0));
    EXPECT_EQ(MaskPicture(first, 5), "##...\n##...\n##...\n");
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i]) img.pixels[i * 4 + 3] = 0;
    EXPECT_EQ(CountSet(ComputeWandMask(img, 1, 1, Params(255))), 0);
}

TEST(MagicWand, GradientAdaptAndPerceptualOptionsShapeTheFill) {
    // A row of slowly drifting colours: a fixed reference stops, gradient adapt follows.
    RgbaImage img = SolidImage(9, 2, {0, 0, 0, 255});
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 2; ++y) SetPixel(img, x, y, {uint8_t(100 + 8 * x), 50, 50, 255});
    RemovalParams p = Params(10);
    EXPECT_EQ(CountSet(ComputeWandMask(img, 0, 0, p)), 4);  // columns 0 and 1
    p.gradientAdapt = true;
    // Each row compares with the filled row beside it, so the fill creeps
    // along the drift to the far end.
    EXPECT_EQ(CountSet(ComputeWandMask(img, 0, 0, p)), 18);
    p.perceptual = true;
    p.tolerance = 0;  // only equal OKLab colours: the clicked column
    EXPECT_EQ(MaskPicture(ComputeWandMask(img, 4, 1, p), 9), "....#....\n....#....\n");
}

}  // namespace
