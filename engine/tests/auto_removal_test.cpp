#include <gtest/gtest.h>

#include "engine/auto_removal.h"
#include "fill_fixtures.h"

namespace {

const Rgba kBlack{0, 0, 0, 255};
const Rgba kWhite{255, 255, 255, 255};
const Rgba kRed{220, 30, 20, 255};
const Rgba kBlue{20, 40, 210, 255};

RemovalParams Params(int tolerance, bool cleanup = false) {
    RemovalParams p;
    p.tolerance = tolerance;
    p.cleanup = cleanup;
    return p;
}

TEST(AutoRemoval, InvalidImageGivesEmptyMaskAndTransparentImageGivesZeros) {
    EXPECT_TRUE(ComputeAutoMask(RgbaImage{}, RemovalParams{}).empty());
    EXPECT_TRUE(ComputeAutoMask(RgbaImage{3, 2, std::vector<uint8_t>(23)}, RemovalParams{}).empty());
    HardMask m = ComputeAutoMask(SolidImage(5, 4, {255, 255, 255, 0}), RemovalParams{});
    ASSERT_EQ(m.size(), 20u);
    EXPECT_EQ(CountSet(m), 0);
}

TEST(AutoRemoval, SquaresOnBlackWithAndWithoutCleanup) {
    RgbaImage img = SolidImage(10, 10, kBlack);
    FillRect(img, 3, 3, 7, 7, kWhite);
    for (bool cleanup : {false, true}) {
        HardMask m = ComputeAutoMask(img, Params(32, cleanup));
        EXPECT_EQ(CountSet(m), 84) << cleanup;
        for (int y = 3; y < 7; ++y)
            for (int x = 3; x < 7; ++x) EXPECT_EQ(m[size_t(y * 10 + x)], 0);
    }
    RgbaImage small = SolidImage(10, 10, kBlack);
    FillRect(small, 4, 4, 6, 6, kWhite);
    EXPECT_EQ(CountSet(ComputeAutoMask(small, Params(32, false))), 96);
    EXPECT_EQ(CountSet(ComputeAutoMask(small, Params(32, true))), 100);
}

TEST(AutoRemoval, ReachesPixelsConnectedOnlyDiagonallyButNotThroughWalls) {
    // A red border around a blue block; inside it one red pixel touches the
    // border, one touches that pixel only at a corner, one touches no red.
    RgbaImage img = SolidImage(7, 5, kRed);
    FillRect(img, 1, 1, 6, 4, kBlue);
    SetPixel(img, 1, 1, kRed);
    SetPixel(img, 2, 2, kRed);
    SetPixel(img, 4, 2, kRed);
    HardMask m = ComputeAutoMask(img, Params(32));
    EXPECT_EQ(MaskPicture(m, 7),
              "#######\n"
              "##....#\n"
              "#.#...#\n"
              "#.....#\n"
              "#######\n");
}

TEST(AutoRemoval, AlphaZeroIsNeverMarkedAndBlocksTheFill) {
    RgbaImage img = SolidImage(5, 3, kWhite);
    for (int y = 0; y < 3; ++y) SetPixel(img, 2, y, {255, 255, 255, 0});
    SetPixel(img, 4, 1, {255, 255, 255, 7});  // partly transparent counts by colour
    HardMask m = ComputeAutoMask(img, Params(0));
    EXPECT_EQ(MaskPicture(m, 5),
              "##.##\n"
              "##.##\n"
              "##.##\n");
}

TEST(AutoRemoval, ToleranceIsInclusiveAndClamped) {
    // The background estimate is the white border; the centre column steps away from it.
    RgbaImage img = SolidImage(5, 3, kWhite);
    SetPixel(img, 1, 1, {255, 255, 254, 255});
    SetPixel(img, 2, 1, {225, 255, 255, 255});  // 30 away
    SetPixel(img, 3, 1, {0, 0, 0, 255});
    struct Case { int tolerance; int marked; };
    const Case cases[] = {{-5, 12}, {0, 12}, {1, 13}, {29, 13}, {30, 14}, {254, 14}, {255, 15}, {300, 15}};
    for (const Case& c : cases) EXPECT_EQ(CountSet(ComputeAutoMask(img, Params(c.tolerance))), c.marked) << c.tolerance;
}

TEST(AutoRemoval, PerceptualToleranceCapsAtOkLabDistanceOfZeroPointFour) {
    RgbaImage img = SolidImage(3, 3, kWhite);
    SetPixel(img, 1, 1, kBlack);
    RemovalParams p = Params(255);
    p.perceptual = true;
    EXPECT_EQ(CountSet(ComputeAutoMask(img, p)), 8);
    p.perceptual = false;
    EXPECT_EQ(CountSet(ComputeAutoMask(img, p)), 9);
}

TEST(AutoRemoval, AutoToleranceOnUniformBorderUsesFour) {
    RgbaImage img = SolidImage(6, 5, kWhite);
    SetPixel(img, 1, 1, {251, 251, 251, 255});  // 4 away: within
    SetPixel(img, 2, 2, {250, 250, 250, 255});  // 5 away: not
    RemovalParams p = Params(200);
    p.autoTolerance = true;
    HardMask m = ComputeAutoMask(img, p);
    EXPECT_EQ(m[1 * 6 + 1], 1);
    EXPECT_EQ(m[2 * 6 + 2], 0);
    EXPECT_EQ(CountSet(m), 29);
}

TEST(AutoRemoval, MultiColorUsesNearestClusterAndComparesInOkLab) {
    // Three vertical bands of background, each matched against its own centre.
    RgbaImage img = SolidImage(9, 6, kRed);
    FillRect(img, 3, 0, 6, 6, kWhite);
    FillRect(img, 6, 0, 9, 6, kBlue);
    RemovalParams p = Params(32);
    EXPECT_LT(CountSet(ComputeAutoMask(img, p)), 54);  // one reference cannot match all three
    p.colorCount = 3;
    EXPECT_EQ(CountSet(ComputeAutoMask(img, p)), 54);

    // Dark blue is 30 away from black per channel but far in OKLab.
    const Rgb8 darkBlue{0, 0, 30};
    ASSERT_GT(OkLabDistance(SrgbToOkLab(darkBlue), SrgbToOkLab({0, 0, 0})), ToleranceToOkLab(32));
    RgbaImage dark = SolidImage(5, 5, kBlack);
    SetPixel(dark, 2, 2, {0, 0, 30, 255});
    RemovalParams q = Params(32);
    EXPECT_EQ(CountSet(ComputeAutoMask(dark, q)), 25);
    q.colorCount = 3;
    EXPECT_EQ(CountSet(ComputeAutoMask(dark, q)), 24);
}

TEST(AutoRemoval, GradientAdaptFollowsADriftingBackgroundAndKeepsTheSubject) {
    // The background drifts by 6 per column, far more than the tolerance end to
    // end; the subject differs by more than the tolerance from its neighbours.
    const int w = 41, h = 23;
    RgbaImage img = SolidImage(w, h, kWhite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(img, x, y, {uint8_t(10 + 6 * x), 120, uint8_t(250 - 6 * x), 255});
    FillRect(img, 12, 6, 29, 17, {40, 200, 60, 255});
    RemovalParams p = Params(12);
    p.gradientAdapt = true;
    HardMask m = ComputeAutoMask(img, p);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool subject = x >= 12 && x < 29 && y >= 6 && y < 17;
            ASSERT_EQ(m[size_t(y * w + x)], subject ? 0 : 1) << x << "," << y;
        }
    p.gradientAdapt = false;
    EXPECT_LT(CountSet(ComputeAutoMask(img, p)), w * h / 2);
}

TEST(AutoRemoval, GradientAdaptRemovesTheBorderPixelsOfATouchingSubject) {
    // A grey subject with a black rim on the left edge: the rim pixels seed
    // with their own colour and go; the grey beside them differs and stays.
    RgbaImage img = SolidImage(6, 5, kWhite);
    FillRect(img, 0, 1, 3, 4, {60, 60, 60, 255});
    FillRect(img, 0, 1, 1, 4, kBlack);
    RemovalParams p = Params(10);
    p.gradientAdapt = true;
    EXPECT_EQ(MaskPicture(ComputeAutoMask(img, p), 6),
              "######\n"
              "#..###\n"
              "#..###\n"
              "#..###\n"
              "######\n");
}

TEST(FloodFill, IgnoresWrongSizesAndSeedsOutsideTheImage) {
    RgbaImage img = SolidImage(4, 3, kWhite);
    RemovalParams p = Params(32);
    FloodSeed outside{-1, 0, {255, 255, 255}, {}};
    FloodSeed far{4, 2, {255, 255, 255}, {}};
    std::vector<FloodSeed> seeds{outside, far};
    HardMask m(12, 0);
    FloodFillMask(img, nullptr, p, seeds, m);
    EXPECT_TRUE(seeds.empty());
    EXPECT_EQ(CountSet(m), 0);

    HardMask shortMask(11, 0);
    seeds = {FloodSeed{0, 0, {255, 255, 255}, {}}};
    FloodFillMask(img, nullptr, p, seeds, shortMask);
    EXPECT_EQ(CountSet(shortMask), 0);
    // An OKLab image of the wrong size falls back to the RGB comparison.
    OkLabImage wrongLab(5);
    p.perceptual = true;
    seeds = {FloodSeed{0, 0, {255, 255, 255}, {}}};
    FloodFillMask(img, &wrongLab, p, seeds, m);
    EXPECT_EQ(CountSet(m), 12);
}

TEST(FloodFill, AlreadyMarkedPixelsAreWalls) {
    RgbaImage img = SolidImage(5, 3, kWhite);
    HardMask m(15, 0);
    for (int y = 0; y < 3; ++y) m[size_t(y * 5 + 2)] = 1;
    std::vector<FloodSeed> seeds{FloodSeed{0, 1, {255, 255, 255}, {}}};
    FloodFillMask(img, nullptr, Params(0), seeds, m);
    EXPECT_EQ(MaskPicture(m, 5),
              "###..\n"
              "###..\n"
              "###..\n");
}

TEST(FloodFill, TheLastSeedPushedClaimsSharedPixelsFirst) {
    // Row 0: a-coloured, a pixel both references accept, a-only. Row 1: the
    // b seed below the shared pixel between two that match neither.
    RgbaImage img = SolidImage(3, 2, {0, 0, 0, 255});
    SetPixel(img, 0, 0, {100, 100, 100, 255});
    SetPixel(img, 1, 0, {120, 120, 120, 255});
    SetPixel(img, 2, 0, {100, 100, 100, 255});
    SetPixel(img, 1, 1, {140, 140, 140, 255});
    const FloodSeed a{0, 0, {100, 100, 100}, {}}, b{1, 1, {140, 140, 140}, {}};
    struct Case { std::vector<FloodSeed> seeds; const char* picture; };
    const Case cases[] = {
        {{a, b}, "##.\n.#.\n"},  // b claims the shared pixel and walls a off
        {{b, a}, "###\n.#.\n"},
    };
    for (const Case& c : cases) {
        std::vector<FloodSeed> seeds = c.seeds;
        HardMask m(6, 0);
        FloodFillMask(img, nullptr, Params(30), seeds, m);
        EXPECT_EQ(MaskPicture(m, 3), c.picture);
    }
}

TEST(PixelMatches, ChecksMarkAlphaAndBoundsBeforeColour) {
    RgbaImage img = SolidImage(3, 1, kWhite);
    SetPixel(img, 1, 0, {255, 255, 255, 0});
    HardMask m{1, 0, 0};
    FloodSeed ref{0, 0, {255, 255, 255}, SrgbToOkLab({255, 255, 255})};
    RemovalParams p = Params(0);
    EXPECT_FALSE(PixelMatches(img, nullptr, p, 0, m, 0, 0, ref));
    EXPECT_FALSE(PixelMatches(img, nullptr, p, 0, m, 1, 0, ref));
    EXPECT_TRUE(PixelMatches(img, nullptr, p, 0, m, 2, 0, ref));
    EXPECT_FALSE(PixelMatches(img, nullptr, p, 0, m, 3, 0, ref));
    EXPECT_FALSE(PixelMatches(img, nullptr, p, 0, m, 0, -1, ref));
    EXPECT_FALSE(PixelMatches(img, nullptr, p, 0, HardMask(2, 0), 2, 0, ref));
}

}  // namespace
