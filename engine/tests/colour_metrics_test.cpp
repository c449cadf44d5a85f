#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/colour_metrics.h"
#include "test_support/test_images.h"

namespace {

// Sets the colour and keeps the alpha.
void SetColour(RgbaImage& img, int32_t x, int32_t y, Rgb8 c) {
    uint8_t* p = img.pixels.data() + (size_t(y) * size_t(img.width) + size_t(x)) * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Checks that got is the float nearest to the high-precision reference, and
// that the reference sits clearly off a rounding midpoint (else the reference
// itself could not decide).
void ExpectCorrectlyRounded(long double reference, float got, const char* what, double input) {
    float nearest = float(reference);
    EXPECT_EQ(Bits(got), Bits(nearest)) << what << "(" << input << ") = " << got << ", reference "
                                        << double(reference);
    long double up = std::nextafter(nearest, std::numeric_limits<float>::infinity());
    long double down = std::nextafter(nearest, 0.0f);
    long double gap = std::min(std::fabs(reference - (nearest + up) / 2), std::fabs(reference - (nearest + down) / 2));
    EXPECT_GT(gap, std::fabs(reference) * 1e-17L) << what << "(" << input << ") too close to a midpoint to judge";
}

bool SameOkLab(OkLab p, OkLab q) {
    return Bits(p.L) == Bits(q.L) && Bits(p.a) == Bits(q.a) && Bits(p.b) == Bits(q.b);
}

const Rgb8 kRed{220, 30, 20};
const Rgb8 kBlue{20, 40, 200};

}  // namespace

TEST(ColourArithmetic, SrgbToLinearIsCorrectlyRoundedForEveryChannelValue) {
    // The exponent is the single-precision 2.4f, as powf(base, 2.4f) takes it;
    // the exact decimal 2.4 gives a different last bit for most values.
    static_assert(std::numeric_limits<long double>::digits >= 64, "the reference needs extended precision");
    const long double exponent = 2.4f;
    int differFromDecimal = 0;
    for (int c = 0; c < 256; ++c) {
        float v = float(c) / 255.0f;
        if (v <= 0.04045f) {
            EXPECT_EQ(Bits(SrgbToLinear(uint8_t(c))), Bits(v / 12.92f)) << c;
            continue;
        }
        float base = (v + 0.055f) / 1.055f;
        long double reference = std::pow((long double)base, exponent);
        ExpectCorrectlyRounded(reference, SrgbToLinear(uint8_t(c)), "SrgbToLinear", c);
        differFromDecimal += Bits(SrgbToLinear(uint8_t(c))) != Bits(float(std::pow((long double)base, 2.4L)));
    }
    EXPECT_EQ(differFromDecimal, 153);
    EXPECT_EQ(SrgbToLinear(0), 0.0f);
    EXPECT_NEAR(SrgbToLinear(255), 1.0f, 1e-6f);
    EXPECT_NEAR(SrgbToLinear(128), 0.2158605f, 1e-6f);
}

TEST(ColourArithmetic, CubeRootIsCorrectlyRoundedAcrossTheRange) {
    // Every 97th float in [1/8, 8): all mantissas and the three exponent phases.
    for (uint32_t u = Bits(0.125f); u < Bits(8.0f); u += 97) {
        float x;
        std::memcpy(&x, &u, 4);
        ExpectCorrectlyRounded(std::cbrt((long double)x), CubeRootCorrect(x), "CubeRootCorrect", x);
        if (HasFailure()) return;
    }
    // Random floats over the whole positive range, subnormals included.
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        uint32_t u = rng() % 0x7F800000u;
        float x;
        std::memcpy(&x, &u, 4);
        if (x == 0.0f) continue;
        ExpectCorrectlyRounded(std::cbrt((long double)x), CubeRootCorrect(x), "CubeRootCorrect", x);
        if (HasFailure()) return;
    }
}

TEST(ColourArithmetic, CubeRootSpecialValues) {
    EXPECT_EQ(CubeRootCorrect(8.0f), 2.0f);
    EXPECT_EQ(CubeRootCorrect(27.0f), 3.0f);
    EXPECT_EQ(CubeRootCorrect(0.125f), 0.5f);
    EXPECT_EQ(CubeRootCorrect(1.0f), 1.0f);
    EXPECT_EQ(CubeRootCorrect(-8.0f), -2.0f);
    EXPECT_EQ(Bits(CubeRootCorrect(0.0f)), Bits(0.0f));
    EXPECT_EQ(Bits(CubeRootCorrect(-0.0f)), Bits(-0.0f));
    EXPECT_EQ(CubeRootCorrect(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(CubeRootCorrect(std::numeric_limits<float>::quiet_NaN())));
    float tiny = std::numeric_limits<float>::denorm_min();
    ExpectCorrectlyRounded(std::cbrt((long double)tiny), CubeRootCorrect(tiny), "CubeRootCorrect", tiny);
    float big = std::numeric_limits<float>::max();
    ExpectCorrectlyRounded(std::cbrt((long double)big), CubeRootCorrect(big), "CubeRootCorrect", big);
}

TEST(ColourConversion, KnownOkLabValues) {
    OkLab white = SrgbToOkLab({255, 255, 255});
    EXPECT_NEAR(white.L, 1.0f, 1e-4f);
    EXPECT_NEAR(white.a, 0.0f, 1e-4f);
    EXPECT_NEAR(white.b, 0.0f, 1e-4f);
    OkLab black = SrgbToOkLab({0, 0, 0});
    EXPECT_EQ(black.L, 0.0f);
    EXPECT_EQ(black.a, 0.0f);
    EXPECT_EQ(black.b, 0.0f);
    // Published OKLab of pure sRGB red, green and blue; a swapped channel shows at once.
    struct Case { Rgb8 c; float L, a, b; };
    const Case cases[] = {
        {{255, 0, 0}, 0.62796f, 0.22486f, 0.12585f},
        {{0, 255, 0}, 0.86644f, -0.23389f, 0.17950f},
        {{0, 0, 255}, 0.45201f, -0.03246f, -0.31153f},
    };
    for (const Case& k : cases) {
        OkLab lab = SrgbToOkLab(k.c);
        EXPECT_NEAR(lab.L, k.L, 2e-4f) << int(k.c.r) << "," << int(k.c.g) << "," << int(k.c.b);
        EXPECT_NEAR(lab.a, k.a, 2e-4f);
        EXPECT_NEAR(lab.b, k.b, 2e-4f);
    }
}

TEST(ColourConversion, DistanceAndToleranceScale) {
    EXPECT_EQ(OkLabDistance({0.5f, 0.1f, -0.2f}, {0.5f, 0.1f, -0.2f}), 0.0f);
    EXPECT_FLOAT_EQ(OkLabDistance({0, 0, 0}, {0.3f, 0.4f, 0}), 0.5f);
    EXPECT_EQ(OkLabDistance({1, 2, 3}, {0, 0, 0}), OkLabDistance({0, 0, 0}, {1, 2, 3}));
    EXPECT_EQ(ToleranceToOkLab(255), 0.4f);
    EXPECT_EQ(ToleranceToOkLab(0), 0.0f);
    EXPECT_EQ(ToleranceToOkLab(-7), 0.0f);
    EXPECT_EQ(ToleranceToOkLab(1000), 0.4f);
    EXPECT_EQ(ToleranceToOkLab(32), 32.0f / 255.0f * 0.4f);
    EXPECT_NEAR(ToleranceToOkLab(32), 0.0502f, 1e-4f);
}

TEST(ColourConversion, OkLabImageMatchesPerPixelConversionBitForBit) {
    // Tall enough to be split over threads. Runs of one colour, a small palette
    // seen again far away and fresh colours exercise the cache of conversions.
    std::mt19937 rng(7);
    std::vector<Rgb8> palette(40);
    for (Rgb8& c : palette) c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    RgbaImage img{37, 301, std::vector<uint8_t>(size_t(37) * 301 * 4)};
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        uint32_t kind = rng() % 3;
        Rgb8 c = kind == 0 && i >= 4 ? Rgb8{img.pixels[i - 4], img.pixels[i - 3], img.pixels[i - 2]}
               : kind == 1         ? palette[rng() % palette.size()]
                                   : Rgb8{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        img.pixels[i] = c.r;
        img.pixels[i + 1] = c.g;
        img.pixels[i + 2] = c.b;
        img.pixels[i + 3] = uint8_t(rng());
    }
    OkLabImage lab = ComputeOkLabImage(img);
    ASSERT_EQ(lab.size(), size_t(37) * 301);
    for (size_t i = 0; i < lab.size(); ++i) {
        const uint8_t* p = img.pixels.data() + i * 4;
        ASSERT_TRUE(SameOkLab(lab[i], SrgbToOkLab({p[0], p[1], p[2]}))) << "pixel " << i;
    }
    OkLabImage stale(5);
    ComputeOkLabImage(RgbaImage{3, 2, std::vector<uint8_t>(7)}, stale);
    EXPECT_TRUE(stale.empty());
}

TEST(BorderPixels, FixedOrderAndCount) {
    struct Case { int32_t w, h; std::vector<std::pair<int, int>> order; };
    const Case cases[] = {
        {1, 1, {{0, 0}}},
        {3, 1, {{0, 0}, {1, 0}, {2, 0}}},
        {1, 5, {{0, 0}, {0, 4}, {0, 1}, {0, 2}, {0, 3}}},
        {3, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {3, 4, {{0, 0}, {0, 3}, {1, 0}, {1, 3}, {2, 0}, {2, 3}, {0, 1}, {2, 1}, {0, 2}, {2, 2}}},
    };
    for (const Case& c : cases) {
        RgbaImage img = SolidImage(c.w, c.h, kBlue);
        std::vector<const uint8_t*> border = CollectBorderPixels(img);
        ASSERT_EQ(border.size(), c.order.size()) << c.w << "x" << c.h;
        for (size_t i = 0; i < border.size(); ++i) {
            const uint8_t* expected = img.pixels.data() + (size_t(c.order[i].second) * size_t(c.w) + size_t(c.order[i].first)) * 4;
            EXPECT_EQ(border[i], expected) << c.w << "x" << c.h << " index " << i;
        }
    }
    EXPECT_EQ(CollectBorderPixels(SolidImage(40, 30, kRed)).size(), size_t(2 * 40 + 2 * 30 - 4));
    EXPECT_TRUE(CollectBorderPixels(RgbaImage{}).empty());
}

TEST(BackgroundEstimate, PerChannelUpperMedianOfTheBorder) {
    // 2 x 2: the border is four pixels with reds 0, 0, 255, 255 -> index 2 is 255.
    RgbaImage four = SolidImage(2, 2, {0, 10, 20});
    SetColour(four, 1, 0, {255, 10, 20});
    SetColour(four, 1, 1, {255, 10, 20});
    Rgb8 bg = EstimateBackgroundColor(four);
    EXPECT_EQ(bg.r, 255);
    EXPECT_EQ(bg.g, 10);
    EXPECT_EQ(bg.b, 20);

    // Channels are chosen independently: the result need not occur on the border.
    RgbaImage mixed = SolidImage(3, 1, {0, 0, 0});
    SetColour(mixed, 0, 0, {10, 200, 50});
    SetColour(mixed, 1, 0, {20, 100, 60});
    SetColour(mixed, 2, 0, {30, 150, 40});
    bg = EstimateBackgroundColor(mixed);
    EXPECT_EQ(bg.r, 20);
    EXPECT_EQ(bg.g, 150);
    EXPECT_EQ(bg.b, 50);

    // The interior never counts, alpha is never consulted.
    RgbaImage framed = SolidImage(5, 4, {0, 0, 0, 0});
    SetColour(framed, 2, 1, kRed);
    SetColour(framed, 2, 2, kRed);
    bg = EstimateBackgroundColor(framed);
    EXPECT_EQ(bg.r, 0);
    EXPECT_EQ(bg.g, 0);
    EXPECT_EQ(bg.b, 0);

    RgbaImage one = SolidImage(1, 1, kRed);
    bg = EstimateBackgroundColor(one);
    EXPECT_EQ(bg.r, kRed.r);
    EXPECT_EQ(bg.b, kRed.b);
    bg = EstimateBackgroundColor(RgbaImage{});
    EXPECT_EQ(bg.r, 255);
    EXPECT_EQ(bg.g, 255);
    EXPECT_EQ(bg.b, 255);
}

TEST(AutoTolerance, NinetyFifthPercentileScaledAndClamped) {
    EXPECT_EQ(EstimateAutoTolerance(RgbaImage{}), 32);
    EXPECT_EQ(EstimateAutoTolerance(SolidImage(1, 1, kRed)), 4);
    EXPECT_EQ(EstimateAutoTolerance(SolidImage(9, 7, kBlue)), 4);

    // A 40-pixel border (11 x 11): the percentile index is 38, so one outlier is
    // ignored and two decide the result.
    const Rgb8 grey{128, 128, 128};
    const Rgb8 near{150, 128, 128};
    RgbaImage img = SolidImage(11, 11, grey);
    SetColour(img, 4, 0, near);
    EXPECT_EQ(EstimateAutoTolerance(img), 4);
    SetColour(img, 0, 5, near);
    float v = OkLabDistance(SrgbToOkLab(near), SrgbToOkLab(grey));
    int expected = int(v / 0.4f * 255.0f * 1.3f);
    ASSERT_GT(expected, 4);
    ASSERT_LT(expected, 255);
    EXPECT_EQ(EstimateAutoTolerance(img), expected);

    // A noisy border far beyond 0.4 / 1.3 in OKLab saturates.
    RgbaImage noisy = SolidImage(6, 6, {255, 255, 255});
    for (int x = 0; x < 6; x += 2) {
        SetColour(noisy, x, 0, {0, 0, 0});
        SetColour(noisy, x, 5, {0, 0, 0});
    }
    for (int y = 1; y < 5; y += 2) {
        SetColour(noisy, 0, y, {0, 0, 0});
        SetColour(noisy, 5, y, {0, 0, 0});
    }
    EXPECT_EQ(EstimateAutoTolerance(noisy), 255);
}

TEST(BorderClusters, CountsAndDegenerateBorders) {
    EXPECT_TRUE(ClusterBorderColors(SolidImage(4, 4, kRed), 1).empty());
    EXPECT_TRUE(ClusterBorderColors(SolidImage(4, 4, kRed), 0).empty());
    EXPECT_TRUE(ClusterBorderColors(RgbaImage{}, 3).empty());

    // Two border samples, three colours asked: two centres, each a sample.
    RgbaImage pair = SolidImage(1, 2, kRed);
    SetColour(pair, 0, 1, kBlue);
    std::vector<OkLab> centres = ClusterBorderColors(pair, 3);
    ASSERT_EQ(centres.size(), 2u);
    EXPECT_TRUE(SameOkLab(centres[0], SrgbToOkLab(kRed)));
    EXPECT_TRUE(SameOkLab(centres[1], SrgbToOkLab(kBlue)));
}

TEST(BorderClusters, TiesGoToTheLowerCentreAndAnUnchangedPassStops) {
    // Width 1, height 3: border order is (0,0), (0,2), (0,1). Centres start at
    // samples 0 and 1, both red, so every sample ties and stays with centre 0.
    RgbaImage img = SolidImage(1, 3, kRed);
    SetColour(img, 0, 1, kBlue);
    std::vector<OkLab> centres = ClusterBorderColors(img, 2);
    ASSERT_EQ(centres.size(), 2u);
    OkLab r = SrgbToOkLab(kRed), b = SrgbToOkLab(kBlue);
    OkLab mean{(r.L + r.L + b.L) / 3.0f, (r.a + r.a + b.a) / 3.0f, (r.b + r.b + b.b) / 3.0f};
    EXPECT_TRUE(SameOkLab(centres[0], mean));
    EXPECT_TRUE(SameOkLab(centres[1], r));
}

TEST(BorderClusters, SeparatesTwoColoursOnASampledLongBorder) {
    // 5000 x 2: 10000 border pixels, sampled every second one (the top row).
    // Left part red, right part blue; the centres settle on the two colours.
    RgbaImage img = SolidImage(5000, 2, kRed);
    for (int x = 2000; x < 5000; ++x) {
        SetColour(img, x, 0, kBlue);
        SetColour(img, x, 1, {0, 255, 0});  // never sampled
    }
    std::vector<OkLab> centres = ClusterBorderColors(img, 2);
    ASSERT_EQ(centres.size(), 2u);
    OkLab r = SrgbToOkLab(kRed), b = SrgbToOkLab(kBlue);
    EXPECT_NEAR(centres[0].L, r.L, 1e-4f);
    EXPECT_NEAR(centres[0].a, r.a, 1e-4f);
    EXPECT_NEAR(centres[1].L, b.L, 1e-4f);
    EXPECT_NEAR(centres[1].b, b.b, 1e-4f);
}
