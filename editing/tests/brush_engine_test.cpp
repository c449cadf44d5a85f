/*
 * Stamps brush dabs and segments onto small documents and compares the resulting alpha, colours
 * and dirty rectangle with values worked out by hand or by a plain reference version. A dab takes
 * its strength at each pixel from DabWeight, which eases with Smoothstep, and a segment is a row
 * of dabs whose number comes from SegmentDabCount. Each dab reads the alpha left by the one
 * before, so repeated dabs compound. The dirty rectangle is passed in and grown by union, so it
 * can gather several calls.
 */
#include "editing/brush_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Red on blue, odd-sized: the left columns red, the rest blue, with a per-pixel
// green ramp so a shifted or swapped channel shows.
Document MakeDocument(int32_t width, int32_t height, uint8_t alpha) {
    // The image and the source start out identical, alpha included. Tests that need a different
    // source change it afterwards through SetSourceAlpha or directly.
    Document doc;
    doc.image.width = width;
    doc.image.height = height;
    doc.image.pixels.resize(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &doc.image.pixels[(size_t(y) * width + x) * 4];
            const bool red = x < width / 3;
            p[0] = red ? 220 : 10;
            p[1] = uint8_t(x * 7 + y * 13);
            p[2] = red ? 20 : 230;
            p[3] = alpha;
        }
    }
    // Copied last, once the pixels are filled. Restore uses the source only while its byte count
    // equals that of the image.
    doc.sourcePixels = doc.image.pixels;
    return doc;
}

uint8_t AlphaAt(const Document& doc, int32_t x, int32_t y) {
    return doc.image.pixels[(size_t(y) * doc.image.width + x) * 4 + 3];
}

void SetAlpha(Document& doc, int32_t x, int32_t y, uint8_t a) {
    doc.image.pixels[(size_t(y) * doc.image.width + x) * 4 + 3] = a;
}

void SetSourceAlpha(Document& doc, int32_t x, int32_t y, uint8_t a) {
    // Indexed with the image's width, so the source must still have its full size when this is
    // called.
    doc.sourcePixels[(size_t(y) * doc.image.width + x) * 4 + 3] = a;
}

// Alpha is skipped because the brush is meant to change it. A failed ASSERT here leaves this
// helper, not the calling test.
void ExpectColoursEqual(const Document& doc, const std::vector<uint8_t>& original) {
    ASSERT_EQ(doc.image.pixels.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
        if (i % 4 == 3) continue;
        ASSERT_EQ(doc.image.pixels[i], original[i]) << "byte " << i;
    }
}

// The expected values follow t * t * (3 - 2t) with t held to 0..1: 0.25 gives 0.0625 * 2.5 =
// 0.15625.
TEST(Smoothstep, ClampsAndEases) {
    const struct { float t, expected; } cases[] = {
        {-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1.0f, 1.0f}, {2.0f, 1.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(Smoothstep(c.t), c.expected) << "t=" << c.t;
}

// The order matters where rules overlap: the radius test comes first, so a fully hard brush still
// gives 0 at or beyond the radius. Then come the hard core and the very thin band, both giving 1,
// and last the eased band. For d 2.5, r 4, h 0.5 the core ends at 2, so t = (4 - 2.5) / 2 = 0.75.
TEST(DabWeight, FollowsTheFourRulesInOrder) {
    const struct { float d, r, h, expected; } cases[] = {
        {3.0f, 3.0f, 0.5f, 0.0f},          // at the radius: nothing
        {4.0f, 3.0f, 1.0f, 0.0f},          // outside, even when hard
        {1.5f, 3.0f, 0.5f, 1.0f},          // on the hard core's edge
        {0.0f, 3.0f, 0.0f, 1.0f},          // centre of a fully soft brush
        {2.999f, 3.0f, 1.0f, 1.0f},        // hard brush just inside
        {0.9999998f, 1.0f, 0.9999995f, 1.0f},  // soft band thinner than 1e-6 counts as hard
        {3.0f, 4.0f, 0.5f, 0.5f},          // t = 0.5
        {2.5f, 4.0f, 0.5f, 0.84375f},      // t = 0.75
        {2.0f, 4.0f, 0.0f, 0.5f},          // hardness 0: smoothstep of (r - d) / r
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(DabWeight(c.d, c.r, c.h), c.expected) << "d=" << c.d << " r=" << c.r << " h=" << c.h;
    }
}

// Pixel (7, 3) has its centre exactly 3 from (4.5, 3.5): weight 0.5 for r 4, h 0.5.
constexpr float kHalfCx = 4.5f;
constexpr float kHalfCy = 3.5f;
constexpr int32_t kHalfX = 7;
constexpr int32_t kHalfY = 3;
const BrushParams kHalfBrush{4.0f, 0.5f};

// Weight 0.5 makes every result easy to follow. Erase multiplies alpha by 1 - w: 255 gives 127.5,
// stored as 128, and a second dab gives 64. Restore moves alpha by w towards the source: from 0
// with source 200 it reaches 100, then 150.
TEST(StampDab, AlphaArithmeticAndRounding) {
    struct Case {
        const char* name;
        BrushMode mode;
        uint8_t alpha;
        int sourceAlpha;  // -1: no usable source pixels
        int dabs;
        uint8_t expected;
    };
    const Case cases[] = {
        {"erase half of 255 rounds 127.5 up", BrushMode::Erase, 255, 255, 1, 128},
        {"second erase dab leaves a quarter", BrushMode::Erase, 255, 255, 2, 64},
        {"transparent stays transparent", BrushMode::Erase, 0, 255, 1, 0},
        {"restore from 0 takes w * source", BrushMode::Restore, 0, 255, 1, 128},
        {"restore towards a partial source", BrushMode::Restore, 0, 100, 1, 50},
        {"restore moves down towards source", BrushMode::Restore, 200, 100, 1, 150},
        {"restore without source aims at 255", BrushMode::Restore, 0, -1, 1, 128},
        {"restore compounds", BrushMode::Restore, 0, 200, 2, 150},
    };
    for (const Case& c : cases) {
        Document doc = MakeDocument(13, 7, c.alpha);
        if (c.sourceAlpha < 0) {
            // One missing byte is enough to make the source unusable, since its size must equal
            // the image's. Restore then aims at full opacity.
            doc.sourcePixels.pop_back();
        } else {
            SetSourceAlpha(doc, kHalfX, kHalfY, uint8_t(c.sourceAlpha));
        }
        PixelRect dirty;
        // Every dab starts from alpha already rounded to a whole byte, so two dabs are not the
        // same as one dab with a combined weight.
        for (int i = 0; i < c.dabs; ++i) StampDab(doc, kHalfCx, kHalfCy, kHalfBrush, c.mode, dirty);
        EXPECT_EQ(AlphaAt(doc, kHalfX, kHalfY), c.expected) << c.name;
    }
}

// Pixel (4, 2) lies at distance 0 and pixel (3, 2) at distance 1, both in the core of a hard brush
// of radius 2. At weight 1 the old alpha of 3 must drop out entirely, leaving exactly the source's
// 77 and 0.
TEST(StampDab, FullWeightRestoresTheSourceAlphaExactly) {
    Document doc = MakeDocument(9, 5, 255);
    const std::vector<uint8_t> original = doc.image.pixels;
    SetSourceAlpha(doc, 4, 2, 77);
    SetAlpha(doc, 4, 2, 3);
    SetAlpha(doc, 3, 2, 3);
    doc.sourcePixels[(2 * 9 + 3) * 4 + 3] = 0;
    PixelRect dirty;
    StampDab(doc, 4.5f, 2.5f, BrushParams{2.0f, 1.0f}, BrushMode::Restore, dirty);
    EXPECT_EQ(AlphaAt(doc, 4, 2), 77);
    EXPECT_EQ(AlphaAt(doc, 3, 2), 0);  // restore lowers alpha when the source had less

    Document noSource = MakeDocument(9, 5, 10);
    // An empty source counts as unusable too, so the pixel goes to 255 and not back to the 10 it
    // started with.
    noSource.sourcePixels.clear();
    StampDab(noSource, 4.5f, 2.5f, BrushParams{2.0f, 1.0f}, BrushMode::Restore, dirty);
    EXPECT_EQ(AlphaAt(noSource, 4, 2), 255);
    ExpectColoursEqual(doc, original);
}

// The centre sits on pixel (2, 2), so the 3 x 3 block around it is cleared. Pixel (4, 2) is at
// distance exactly 2, which equals the radius, and keeps its 255.
TEST(StampDab, HardBrushClearsStrictlyInsideTheRadiusOnly) {
    Document doc = MakeDocument(7, 5, 255);
    const std::vector<uint8_t> original = doc.image.pixels;
    PixelRect dirty;
    StampDab(doc, 2.5f, 2.5f, BrushParams{2.0f, 1.0f}, BrushMode::Erase, dirty);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            const float dx = x + 0.5f - 2.5f;
            const float dy = y + 0.5f - 2.5f;
            const bool inside = dx * dx + dy * dy < 4.0f;
            EXPECT_EQ(AlphaAt(doc, x, y), inside ? 0 : 255) << x << "," << y;
        }
    }
    ExpectColoursEqual(doc, original);
}

// Hardness 0 leaves no core, yet the centre pixel has distance 0 and so full weight. Pixels 6 to 9
// lie at distances 1 to 4 of 5, which gives alpha of about 27, 90, 165 and 228. Pixel 10 is at the
// radius itself and stays untouched.
TEST(StampDab, SoftBrushFullAtItsCentrePixelAndFadingOut) {
    Document doc = MakeDocument(11, 9, 255);
    PixelRect dirty;
    StampDab(doc, 5.5f, 4.5f, BrushParams{5.0f, 0.0f}, BrushMode::Erase, dirty);
    EXPECT_EQ(AlphaAt(doc, 5, 4), 0);
    // Along the row the alpha rises monotonically to untouched at the radius.
    for (int32_t x = 6; x < 10; ++x) EXPECT_GT(AlphaAt(doc, x, 4), AlphaAt(doc, x - 1, 4)) << x;
    EXPECT_EQ(AlphaAt(doc, 10, 4), 255);
}

// The box runs from floor(c - r) to ceil(c + r) + 1, end excluded, and is then clipped to the
// image. For centre 10.2 and radius 3 that is floor(7.2) = 7 to ceil(13.2) + 1 = 15. It is
// reported whole, including pixels the dab gives no weight.
TEST(StampDab, DirtyRectangleIsTheWholeClippedBox) {
    struct Case {
        const char* name;
        float cx, cy, radius;
        PixelRect before;
        PixelRect expected;
    };
    const Case cases[] = {
        {"interior", 10.2f, 10.2f, 3.0f, {}, {7, 7, 15, 15}},
        {"union with an earlier rectangle", 10.2f, 10.2f, 3.0f, {20, 21, 22, 23}, {7, 7, 22, 23}},
        {"top-left border clips", 1.0f, 1.0f, 3.0f, {}, {0, 0, 5, 5}},
        {"bottom-right border clips", 39.5f, 28.5f, 3.0f, {}, {36, 25, 40, 31}},
        {"far outside leaves it alone", -100.0f, -100.0f, 3.0f, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"radius 0 leaves it alone", 10.0f, 10.0f, 0.0f, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"negative radius leaves it alone", 10.0f, 10.0f, -2.0f, {}, {}},
        {"NaN centre leaves it alone", NAN, 10.0f, 3.0f, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Document doc = MakeDocument(40, 31, 255);
        PixelRect dirty = c.before;
        StampDab(doc, c.cx, c.cy, BrushParams{c.radius, 0.5f}, BrushMode::Erase, dirty);
        EXPECT_EQ(dirty, c.expected) << c.name;
        // DabBox names the same box beforehand, or nothing when the dab does nothing.
        const PixelRect box = DabBox(doc, c.cx, c.cy, BrushParams{c.radius, 0.5f});
        EXPECT_EQ(UnionRect(c.before, box), c.expected) << c.name;
        // A box lying inside the earlier rectangle would also leave the union unchanged, so these
        // cases check separately that the box itself is empty.
        if (c.before == c.expected && !IsEmptyRect(c.before)) {
            EXPECT_TRUE(IsEmptyRect(box)) << c.name;
        }
    }
}

TEST(StampDab, ChangesNothingOutsideItsBoxOrOnBadInput) {
    Document doc = MakeDocument(40, 31, 200);
    const std::vector<uint8_t> original = doc.image.pixels;
    PixelRect dirty;
    StampDab(doc, 1.0f, 1.0f, BrushParams{3.0f, 0.3f}, BrushMode::Erase, dirty);
    for (int32_t y = 0; y < 31; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            // The upper edges are exclusive, as in every PixelRect here. The box starts out
            // clipped at the top-left corner, as {0, 0, 5, 5}.
            const bool inBox = x >= dirty.x0 && x < dirty.x1 && y >= dirty.y0 && y < dirty.y1;
            if (!inBox) {
                ASSERT_EQ(AlphaAt(doc, x, y), 200) << x << "," << y;
            }
        }
    }
    ExpectColoursEqual(doc, original);

    // A document whose byte count does not match its size is left alone.
    Document broken = MakeDocument(5, 3, 255);
    // 59 bytes where 5 x 3 pixels need 60. Both the single dab and the segment must refuse it, and
    // neither may report a dirty area.
    broken.image.pixels.resize(5 * 3 * 4 - 1);
    const std::vector<uint8_t> brokenBytes = broken.image.pixels;
    PixelRect untouched;
    StampDab(broken, 2.0f, 1.0f, BrushParams{3.0f, 1.0f}, BrushMode::Erase, untouched);
    StampSegment(broken, 0.0f, 0.0f, 4.0f, 2.0f, BrushParams{3.0f, 1.0f}, BrushMode::Erase, untouched);
    EXPECT_EQ(broken.image.pixels, brokenBytes);
    EXPECT_TRUE(IsEmptyRect(untouched));

    // So is a valid one under a brush whose hardness is not a number.
    Document valid = MakeDocument(5, 3, 255);
    const std::vector<uint8_t> validBytes = valid.image.pixels;
    StampDab(valid, 2.0f, 1.0f, BrushParams{3.0f, NAN}, BrushMode::Erase, untouched);
    EXPECT_EQ(valid.image.pixels, validBytes);
    EXPECT_TRUE(IsEmptyRect(untouched));
}

// The dab exactly as its rules read: every pixel of the box, the squared
// distance test, the square root and DabWeight. The engine's fast paths
// (per-row spans, the full-strength core) must agree with it bit for bit.
void StampDabByTheRules(Document& doc, float cx, float cy, const BrushParams& brush, BrushMode mode,
                        PixelRect& dirty) {
    // There are no checks for NaN or mismatched sizes here, so callers must pass a valid document,
    // finite centres and a positive radius.
    RgbaImage& im = doc.image;
    const float r = brush.radius;
    const int32_t x0 = std::max(0, int32_t(std::floor(cx - r)));
    const int32_t y0 = std::max(0, int32_t(std::floor(cy - r)));
    const int32_t x1 = std::min(im.width, int32_t(std::ceil(cx + r) + 1.0f));
    const int32_t y1 = std::min(im.height, int32_t(std::ceil(cy + r) + 1.0f));
    // Returns before the union, so a dab wholly outside the image leaves the dirty rectangle as it
    // was.
    if (x1 <= x0 || y1 <= y0) return;
    // A source of the wrong size counts as absent, and the target below is then 1.0, full opacity.
    const bool useSource = mode == BrushMode::Restore && doc.sourcePixels.size() == im.pixels.size();
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const float d2 = (x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy);
            // Compared as squares, with the radius itself excluded, so the square root is taken
            // only for pixels that can have a weight.
            if (d2 >= r * r) continue;
            const float w = DabWeight(std::sqrt(d2), r, brush.hardness);
            if (w <= 0.0f) continue;
            const size_t i = (size_t(y) * im.width + x) * 4 + 3;
            const float a = im.pixels[i] / 255.0f;
            const float target = useSource ? doc.sourcePixels[i] / 255.0f : 1.0f;
            // Results are compared byte for byte, so the form of this float expression matters: an
            // equal formula in another order could round to a neighbouring value.
            const float n = mode == BrushMode::Erase ? (1.0f - w) * a : (target - a) * w + a;
            // Rounds halves up, so 127.5 becomes 128, and clamps first so that float error cannot
            // leave the byte range.
            im.pixels[i] = uint8_t(std::round(std::clamp(n, 0.0f, 1.0f) * 255.0f));
        }
    }
    // Joins the whole box even when no pixel in it changed, matching what the engine reports.
    dirty = UnionRect(dirty, {x0, y0, x1, y1});
}

TEST(StampDab, FastPathsMatchTheRulesOnRandomDabs) {
    // The fixed seed makes every run draw the same numbers, so the trial number in a failure
    // message is enough to repeat it.
    std::mt19937 rng(20261220);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 400; ++trial) {
        Document fast = MakeDocument(37, 29, 255);
        for (size_t i = 3; i < fast.image.pixels.size(); i += 4) {
            fast.image.pixels[i] = uint8_t(rng());
            fast.sourcePixels[i] = uint8_t(rng());
        }
        // Even trials restore and odd ones erase, so the missing source changes the outcome in the
        // even ones, where the target becomes 255.
        if (trial % 7 == 0) fast.sourcePixels.clear();
        // Copied after all random setup, so both documents start with the same image and the same
        // source, or both with none.
        Document reference = fast;
        // Radii from sub-pixel to wider than the image, hardness including the
        // ends and values whose soft band is thinner than 1e-6.
        const float radius = trial % 5 == 0 ? 0.2f + unit(rng) : 0.5f + unit(rng) * 30.0f;
        const float hardnessChoices[] = {0.0f, 1.0f, 0.9999999f, unit(rng), unit(rng)};
        // The index trial % 5 also picks the radius range, so the smallest radii, 0.2 to 1.2, go
        // with hardness 0.
        const BrushParams brush{radius, hardnessChoices[trial % 5]};
        const BrushMode mode = trial % 2 ? BrushMode::Erase : BrushMode::Restore;
        PixelRect fastDirty;
        PixelRect referenceDirty;
        for (int dab = 0; dab < 3; ++dab) {
            // Centres on pixel centres and corners as well as anywhere, some beyond the border.
            float cx = -10.0f + unit(rng) * 57.0f;
            float cy = -10.0f + unit(rng) * 49.0f;
            // The second dab has x on a pixel centre and y on the line between two rows, where
            // distances tie and span ends are easy to get wrong by one.
            if (dab == 1) {
                cx = std::floor(cx) + 0.5f;
                cy = std::floor(cy);
            }
            StampDab(fast, cx, cy, brush, mode, fastDirty);
            StampDabByTheRules(reference, cx, cy, brush, mode, referenceDirty);
        }
        // Compared after three dabs, so a wrong byte from an early dab can also carry into the
        // later ones.
        ASSERT_EQ(fast.image.pixels, reference.image.pixels) << "trial " << trial;
        ASSERT_EQ(fastDirty, referenceDirty) << "trial " << trial;
    }
}

// The steps are the length over the spacing, rounded up and at least one, and there is one dab
// more than steps. A length of 3.01 at spacing 3 takes 2 steps and so 3 dabs, while exactly 3
// takes 1 step and 2 dabs.
TEST(StampSegment, DabCountFollowsTheSpacing) {
    const struct { float length, radius; int64_t dabs; } cases[] = {
        {10.0f, 10.0f, 5},   // spacing 3: steps 4
        {10.0f, 2.0f, 11},   // spacing 1
        {10.0f, 0.5f, 11},   // spacing never below one pixel
        {0.0f, 8.0f, 2},     // zero length: two dabs on one point
        {3.0f, 10.0f, 2},    // exactly one spacing
        {3.01f, 10.0f, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SegmentDabCount(c.length, c.radius), c.dabs) << c.length << " / " << c.radius;
    }
}

// StampSegment must equal its definition: steps + 1 dabs at t = i / steps.
void StampSegmentNaive(Document& doc, float xA, float yA, float xB, float yB, const BrushParams& brush,
                       BrushMode mode, PixelRect& dirty) {
    const float dx = xB - xA;
    const float dy = yB - yA;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Even a zero length counts two dabs, so steps is at least 1 here and the division below is
    // never by zero.
    const int64_t steps = SegmentDabCount(length, brush.radius) - 1;
    for (int64_t i = 0; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        // Positions are worked out from the start point each time, not added up step by step, so
        // rounding errors do not build up along the line.
        StampDab(doc, xA + t * dx, yA + t * dy, brush, mode, dirty);
    }
}

TEST(StampSegment, MatchesDabsPlacedByHand) {
    struct Case {
        float xA, yA, xB, yB;
        BrushParams brush;
        BrushMode mode;
    };
    const Case cases[] = {
        {2.0f, 3.0f, 12.0f, 3.0f, {10.0f, 0.4f}, BrushMode::Erase},
        {2.0f, 3.0f, 12.0f, 3.0f, {2.0f, 0.0f}, BrushMode::Erase},
        {5.3f, 5.7f, 5.3f, 5.7f, {4.0f, 0.2f}, BrushMode::Erase},
        {-60.0f, -20.0f, 90.0f, 40.0f, {3.5f, 0.5f}, BrushMode::Erase},  // crosses the image from far outside
        {30.0f, 1.0f, -5.0f, 20.0f, {6.0f, 0.7f}, BrushMode::Restore},
        {-30.0f, 4.0f, -10.0f, 14.0f, {3.0f, 0.7f}, BrushMode::Erase},   // wholly outside
    };
    for (const Case& c : cases) {
        Document fast = MakeDocument(23, 17, 180);
        // Gives the source alpha that varies from pixel to pixel, so the restoring case would show
        // a dab that read the wrong source byte.
        for (size_t i = 3; i < fast.sourcePixels.size(); i += 4) fast.sourcePixels[i] = uint8_t(i * 31);
        Document naive = fast;
        // Starts with a rectangle away from the image. A segment that misses must return it
        // unchanged, and one that hits must join it rather than replace it.
        PixelRect fastDirty{100, 100, 101, 101};
        PixelRect naiveDirty = fastDirty;
        StampSegment(fast, c.xA, c.yA, c.xB, c.yB, c.brush, c.mode, fastDirty);
        StampSegmentNaive(naive, c.xA, c.yA, c.xB, c.yB, c.brush, c.mode, naiveDirty);
        EXPECT_EQ(fast.image.pixels, naive.image.pixels) << c.xA << "," << c.yA;
        EXPECT_EQ(fastDirty, naiveDirty) << c.xA << "," << c.yA;
    }
}

// Pixel (6, 4) lies at distance 2 of 3, so t is 1/3 and the weight about 0.26. One click leaves
// 189, and the two dabs of the segment leave about 140.
TEST(StampSegment, ZeroLengthErasesMoreThanOneClick) {
    Document click = MakeDocument(9, 9, 255);
    Document segment = click;
    PixelRect dirty;
    StampDab(click, 4.5f, 4.5f, BrushParams{3.0f, 0.0f}, BrushMode::Erase, dirty);
    StampSegment(segment, 4.5f, 4.5f, 4.5f, 4.5f, BrushParams{3.0f, 0.0f}, BrushMode::Erase, dirty);
    EXPECT_LT(AlphaAt(segment, 6, 4), AlphaAt(click, 6, 4));
    EXPECT_GT(AlphaAt(segment, 6, 4), 0);
}

TEST(StampSegment, HugeSegmentFinishesAndTouchesOnlyTheImage) {
    Document doc = MakeDocument(15, 9, 255);
    PixelRect dirty;
    // At one dab per spacing this length would need an enormous number of dabs, so the work has to
    // be limited to the part near the image.
    StampSegment(doc, -1.0e15f, 4.0f, 1.0e15f, 4.0f, BrushParams{3.0f, 1.0f}, BrushMode::Erase, dirty);
    StampSegment(doc, 0.0f, 0.0f, INFINITY, 0.0f, BrushParams{3.0f, 1.0f}, BrushMode::Erase, dirty);
    // Leaving the rectangle empty is accepted too. What is fixed is that the calls return and that
    // a reported area stays within the image's columns.
    if (!IsEmptyRect(dirty)) {
        EXPECT_GE(dirty.x0, 0);
        EXPECT_LE(dirty.x1, 15);
    }
}

// An empty side is ignored in a union: {5, 5, 5, 9} has no width, and counting its corners would
// stretch the result to {1, 2, 5, 9}. A rectangle with its edges swapped has area 0, not a
// negative one.
TEST(PixelRect, UnionClipAndArea) {
    EXPECT_EQ(UnionRect({}, {1, 2, 3, 4}), (PixelRect{1, 2, 3, 4}));
    EXPECT_EQ(UnionRect({1, 2, 3, 4}, {5, 5, 5, 9}), (PixelRect{1, 2, 3, 4}));
    EXPECT_EQ(UnionRect({1, 6, 3, 8}, {2, 2, 9, 4}), (PixelRect{1, 2, 9, 8}));
    EXPECT_EQ(ClipRect({-3, -1, 50, 7}, 20, 5), (PixelRect{0, 0, 20, 5}));
    EXPECT_TRUE(IsEmptyRect(ClipRect({25, 0, 30, 3}, 20, 5)));
    EXPECT_EQ(RectArea({2, 3, 7, 5}), 10);
    EXPECT_EQ(RectArea({7, 3, 2, 5}), 0);
}

}  // namespace
