/*
 * Compares box blurs, mask feathering, guided refinement and edge unmixing with slow reference
 * versions, float for float, then checks behaviour on small inputs worked out by hand. In the
 * masks 1 is background and 0 is kept foreground, and soft masks use the same scale. The reference
 * functions fix the order of the float additions, because another order can change the last bits
 * and fail the comparison. Data flows from a seeded random scene to a soft mask and then through
 * unmixing, which edits that soft mask in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/colour_metrics.h"
#include "engine/feathering.h"

namespace {

// ---- Plain single-threaded reference, written straight from the rules ----

int64_t Clip(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

// Slides one running sum along the row instead of adding up each window afresh. Rounding errors
// are carried from pixel to pixel, so an implementation has to add and subtract in this same order
// to match bit for bit.
void RefBlurRows(const std::vector<float>& in, int64_t w, int64_t h, int64_t r, std::vector<float>& out) {
    // A negative radius acts as 0, a window of one pixel. Even then the next value comes from sum
    // + next - current, so it can differ from the input by rounding.
    r = std::max<int64_t>(r, 0);
    out.assign(size_t(w * h), 0.0f);
    for (int64_t y = 0; y < h; ++y) {
        float sum = 0.0f;
        // Window of x = 0: samples 0 to r, cut at the row end. With w = 3 and r = 5 it takes all
        // three.
        for (int64_t i = 0; i <= std::min(r, w - 1); ++i) sum += in[size_t(y * w + i)];
        for (int64_t x = 0; x < w; ++x) {
            // The divisor is the number of samples inside the row, so borders are not darkened.
            // With w = 5 and r = 2, x = 0 divides by 3 and x = 2 divides by 5.
            int64_t lo = std::max<int64_t>(0, x - r), hi = std::min(w - 1, x + r);
            out[size_t(y * w + x)] = sum / float(hi - lo + 1);
            // Prepares the sum for x + 1, adding before subtracting. With r = 1 at x = 1, sample 3
            // enters and sample 0 leaves.
            if (x + r + 1 < w) sum += in[size_t(y * w + x + r + 1)];
            if (x - r >= 0) sum -= in[size_t(y * w + x - r)];
        }
    }
}

// The vertical twin of RefBlurRows. Each column has its own sum that starts afresh, so the order
// in which columns are visited does not affect the result, but the order of additions within a
// column does.
void RefBlurColumns(const std::vector<float>& in, int64_t w, int64_t h, int64_t r, std::vector<float>& out) {
    r = std::max<int64_t>(r, 0);
    out.assign(size_t(w * h), 0.0f);
    for (int64_t x = 0; x < w; ++x) {
        float sum = 0.0f;
        for (int64_t i = 0; i <= std::min(r, h - 1); ++i) sum += in[size_t(i * w + x)];
        for (int64_t y = 0; y < h; ++y) {
            int64_t lo = std::max<int64_t>(0, y - r), hi = std::min(h - 1, y + r);
            out[size_t(y * w + x)] = sum / float(hi - lo + 1);
            if (y + r + 1 < h) sum += in[size_t((y + r + 1) * w + x)];
            if (y - r >= 0) sum -= in[size_t((y - r) * w + x)];
        }
    }
}

// Rows first, then columns over the row means. The two divisors multiply to the area of the
// clipped window: in a corner with r = 1 they are 2 and 2, for 4 pixels. Swapping the passes would
// round differently.
std::vector<float> RefBoxMean(const std::vector<float>& in, int64_t w, int64_t h, int64_t r) {
    std::vector<float> rows, out;
    RefBlurRows(in, w, h, r, rows);
    RefBlurColumns(rows, w, h, r, out);
    return out;
}

// Mean of the mask from the exact count of background pixels in the clipped window.
std::vector<float> RefMaskMean(const HardMask& mask, int64_t w, int64_t h, int64_t r) {
    // Summed-area table with an extra row and column of zeros, so lookups at the top and left
    // edges need no special case. Entry (y, x) counts the background pixels in the rows above y
    // and the columns left of x.
    std::vector<int64_t> sat(size_t((w + 1) * (h + 1)), 0);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            sat[size_t((y + 1) * (w + 1) + x + 1)] = (mask[size_t(y * w + x)] != 0) + sat[size_t(y * (w + 1) + x + 1)] +
                                                     sat[size_t((y + 1) * (w + 1) + x)] - sat[size_t(y * (w + 1) + x)];
    std::vector<float> out(size_t(w * h));
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            // x0 is inclusive and x1 exclusive: with w = 5 and r = 1, x = 0 gives 0 and 2. The
            // sums are 64-bit, so the largest 32-bit radius cannot overflow them.
            int64_t x0 = Clip(x - r, 0, w - 1), x1 = Clip(x + r, 0, w - 1) + 1;
            int64_t y0 = Clip(y - r, 0, h - 1), y1 = Clip(y + r, 0, h - 1) + 1;
            // The whole rectangle up to the far corner, less the part above and the part to the
            // left, plus the corner that was taken away twice.
            int64_t count = sat[size_t(y1 * (w + 1) + x1)] - sat[size_t(y0 * (w + 1) + x1)] -
                            sat[size_t(y1 * (w + 1) + x0)] + sat[size_t(y0 * (w + 1) + x0)];
            // An all-background window divides a number by itself and gives exactly 1, and an
            // all-kept one gives exactly 0. RefGuided compares against these two values.
            out[size_t(y * w + x)] = float(count) / float((x1 - x0) * (y1 - y0));
        }
    }
    return out;
}

// Any non-zero mask byte counts as 1, matching the != 0 test in RefMaskMean.
std::vector<float> MaskAsFloat(const HardMask& mask) {
    std::vector<float> p(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) p[i] = mask[i] != 0 ? 1.0f : 0.0f;
    return p;
}

SoftMask ToSoft(const std::vector<float>& v) { return SoftMask(v.begin(), v.end()); }

SoftMask RefFeather(const HardMask& mask, int64_t w, int64_t h, int64_t r) {
    // This must come before RefMaskMean, where a negative radius would swap the window ends and
    // could give an empty or negative area.
    if (r <= 0) return ToSoft(MaskAsFloat(mask));
    return ToSoft(RefMaskMean(mask, w, h, r));
}

// NaN fails the first comparison and becomes 0, so it cannot get through the clamp.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Guided filter with the image brightness as guide. In each window it fits the mask as A * I + B,
// averages the fits of neighbouring windows, and evaluates the averaged line at the pixel's own
// brightness.
SoftMask RefGuided(const HardMask& mask, const RgbaImage& image, int64_t r, float eps) {
    const int64_t w = image.width, h = image.height, n = w * h;
    if (r <= 0) return ToSoft(MaskAsFloat(mask));
    std::vector<float> I(static_cast<size_t>(n)), P = MaskAsFloat(mask), IP(static_cast<size_t>(n)), II(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* p = &image.pixels[size_t(i * 4)];
        // Brightness scaled to the range 0 to 1, which is also the scale on which eps is weighed
        // against the variance.
        I[size_t(i)] = (0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2])) / 255.0f;
        IP[size_t(i)] = I[size_t(i)] * P[size_t(i)];
        II[size_t(i)] = I[size_t(i)] * I[size_t(i)];
    }
    std::vector<float> mI = RefBoxMean(I, w, h, r), mIP = RefBoxMean(IP, w, h, r), mII = RefBoxMean(II, w, h, r);
    // The mask mean comes from integer counts while the other means use float blurs, so the tests
    // against 0 and 1 further down are exact.
    std::vector<float> mP = RefMaskMean(mask, w, h, r);
    std::vector<float> A(static_cast<size_t>(n)), B(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        // Covariance over variance plus eps. If half a window is black and kept and half is white
        // background, both are 0.25, so eps 0.001 gives A of about 0.996 and B of about 0.002, and
        // the edge stays sharp. In a flat window A is near 0 and B near the plain mask mean.
        A[size_t(i)] = (mIP[size_t(i)] - mI[size_t(i)] * mP[size_t(i)]) /
                       (mII[size_t(i)] - mI[size_t(i)] * mI[size_t(i)] + eps);
        B[size_t(i)] = mP[size_t(i)] - A[size_t(i)] * mI[size_t(i)];
    }
    // A pixel lies in many windows with different fits, so the coefficients are averaged before
    // they are used.
    std::vector<float> mA = RefBoxMean(A, w, h, r), mB = RefBoxMean(B, w, h, r);
    SoftMask out(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        // Pixels whose whole window agrees skip the fitted line, whose rounding could leave them
        // slightly off 0 or 1.
        if (mP[size_t(i)] <= 0.0f) out[size_t(i)] = 0.0f;
        else if (mP[size_t(i)] >= 1.0f) out[size_t(i)] = 1.0f;
        else out[size_t(i)] = Clamp01(mA[size_t(i)] * I[size_t(i)] + mB[size_t(i)]);
    }
    return out;
}

// Edits partial values in place according to where the pixel's colour lies on the line from
// background to mean foreground. All three containers must describe the same number of pixels,
// since nothing here checks it.
void RefUnmix(const RgbaImage& image, const HardMask& mask, SoftMask& soft) {
    // Taken from the engine itself, so this reference does not check the background estimate
    // independently.
    const Rgb8 bg = EstimateBackgroundColor(image);
    double sr = 0, sg = 0, sb = 0, count = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        const uint8_t* p = &image.pixels[i * 4];
        // Fully transparent pixels are left out, so their stored colour cannot pull the foreground
        // mean.
        if (mask[i] == 0 && p[3] > 0) {
            sr += p[0];
            sg += p[1];
            sb += p[2];
            count += 1;
        }
    }
    // Without a visible kept pixel there is no foreground mean, and dividing by count would be a
    // division by zero.
    if (count == 0) return;
    const double dr = sr / count - bg.r, dg = sg / count - bg.g, db = sb / count - bg.b;
    const double q = dr * dr + dg * dg + db * db;
    // q is the squared colour distance between foreground and background. When it is almost 0 the
    // projection below has no direction and would divide by nearly nothing.
    if (q < 0.000001) return;
    for (size_t i = 0; i < soft.size(); ++i) {
        const float v = soft[i];
        // Written as a negated range test so that NaN is skipped along with the exact values 0 and
        // 1.
        if (!(v > 0.0f && v < 1.0f)) continue;
        const uint8_t* p = &image.pixels[i * 4];
        // Projection onto the colour line, 0 at the background and 1 at the foreground. With a
        // blue background and red foreground, the pixel (128, 0, 127) gives 65280 / 130050, about
        // 0.5.
        double t = ((p[0] - bg.r) * dr + (p[1] - bg.g) * dg + (p[2] - bg.b) * db) / q;
        t = std::min(1.0, std::max(0.0, t));
        // Soft values rise towards background, hence 1 - t. Half of the old value stays: v = 0.8
        // with t = 0.5 becomes 0.25 + 0.4 = 0.65.
        soft[i] = 0.5f * float(1.0 - t) + 0.5f * v;
    }
}

// ---- Fixtures ----

// A photo-like scene: a few blobs and bars of mask, colours that follow the
// mask with noise, and some pixels against the trend so partial windows are varied.
struct Scene {
    RgbaImage image;
    // One byte per pixel in the same row order as the image, 1 for background.
    HardMask mask;
};

// The mask is drawn first and the colours are derived from it. All draws share one generator, so
// adding, removing or moving a draw changes everything generated after it.
Scene RandomScene(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    Scene s;
    s.image = RgbaImage{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    s.mask.assign(size_t(w) * size_t(h), 1);
    std::uniform_int_distribution<int> coord(0, std::max(w, h));
    for (int blob = 0; blob < 6; ++blob) {
        // The modulo keeps the centre inside the image, and the radius is at least 1, so even a 1
        // x 1 scene gets a valid disc.
        const int cx = coord(rng) % w, cy = coord(rng) % h, rad = 1 + coord(rng) % (1 + std::max(w, h) / 3);
        // Discs 2 and 5 write background and the other four write foreground, so a later disc can
        // cut into an earlier one.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad) s.mask[size_t(y) * w + x] = blob % 3 == 2;
    }
    std::uniform_int_distribution<int> noise(-40, 40), pct(0, 99);
    for (size_t i = 0; i < s.mask.size(); ++i) {
        // About 3 in 100 pixels are flipped, before the colour is chosen, so a flipped pixel is
        // coloured for its new side.
        if (pct(rng) < 3) s.mask[i] ^= 1;
        const bool bg = s.mask[i] != 0;
        uint8_t* p = &s.image.pixels[i * 4];
        // Noise of up to 40 makes the sides overlap in red, 195 to 255 against 140 to 220, while
        // green stays well apart.
        const int base[3] = {bg ? 235 : 180, bg ? 240 : 40, bg ? 245 : 60};
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(base[c] + noise(rng), 0, 255));
        // About 5 in 100 pixels become transparent, so the unmixing step has colours to leave out
        // of its mean.
        p[3] = uint8_t(pct(rng) < 5 ? 0 : 255);
    }
    return s;
}

// Compares raw bytes, which is stricter than ==: 0 and -0 differ, while NaNs with the same bits
// are equal. Both containers must hold floats.
template <class Expected, class Actual>
::testing::AssertionResult SameFloats(const Expected& expected, const Actual& actual) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes " << expected.size() << " vs " << actual.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure() << "first difference at " << i << ": " << expected[i] << " vs "
                                                 << actual[i];
    }
    return ::testing::AssertionSuccess();
}

struct Size {
    int32_t w, h;
};
// Includes single rows and columns and shapes narrower than many of the radii. Radius 1000 spans
// the full width and height of each size except the height of 97 x 1400, where it is clipped on
// part of the column.
const Size kSizes[] = {{1, 1}, {1, 37}, {41, 1}, {2, 2}, {5, 3}, {3, 7}, {17, 9}, {301, 217}, {37, 611}, {733, 29}, {97, 1400}, {557, 700}};
const int32_t kRadii[] = {-3, 0, 1, 2, 3, 4, 5, 12, 1000};

std::string Label(Size s, int32_t r) { return std::to_string(s.w) + "x" + std::to_string(s.h) + " r=" + std::to_string(r); }

// bgColumns must not exceed w, or the writes run on into the next row and past the end in the last
// one.
HardMask VerticalBoundary(int32_t w, int32_t h, int32_t bgColumns) {
    HardMask m(size_t(w) * h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < bgColumns; ++x) m[size_t(y) * w + x] = 1;
    return m;
}

}  // namespace

// ---- Fast paths against the reference, float for float ----

TEST(SoftMaskReference, BoxBlursMatchReference) {
    for (Size s : kSizes) {
        // The scene only supplies the pixel count here; the plane gets its own values, with both
        // signs, so that sums can cancel as well as grow.
        Scene scene = RandomScene(s.w, s.h, 11u + uint32_t(s.w * 7 + s.h));
        std::vector<float> plane(scene.mask.size());
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.0f, 3.0f);
        for (float& v : plane) v = u(rng);
        for (int32_t r : kRadii) {
            // got is passed to all three functions without being cleared, so leftovers from the
            // previous call would show up as a mismatch.
            std::vector<float> expect, got;
            RefBlurRows(plane, s.w, s.h, r, expect);
            BoxBlurRows(plane.data(), s.w, s.h, r, got);
            EXPECT_TRUE(SameFloats(expect, got)) << "rows " << Label(s, r);
            RefBlurColumns(plane, s.w, s.h, r, expect);
            BoxBlurColumns(plane.data(), s.w, s.h, r, got);
            EXPECT_TRUE(SameFloats(expect, got)) << "columns " << Label(s, r);
            BoxMean(plane.data(), s.w, s.h, r, got);
            EXPECT_TRUE(SameFloats(RefBoxMean(plane, s.w, s.h, r), got)) << "mean " << Label(s, r);
        }
    }
}

TEST(SoftMaskReference, FeatherGuidedAndUnmixMatchReference) {
    for (Size s : kSizes) {
        Scene scene = RandomScene(s.w, s.h, 1234u + uint32_t(s.w * 31 + s.h));
        for (int32_t r : kRadii) {
            EXPECT_TRUE(SameFloats(RefFeather(scene.mask, s.w, s.h, r), FeatherMask(scene.mask, s.w, s.h, r)))
                << "feather " << Label(s, r);
            // The small eps lets the result follow the image, while the large one outweighs the
            // variance and pulls it towards the plain mean.
            for (float eps : {0.001f, 0.25f}) {
                SoftMask expect = RefGuided(scene.mask, scene.image, r, eps);
                SoftMask got = GuidedRefine(scene.mask, scene.image, r, eps);
                EXPECT_TRUE(SameFloats(expect, got)) << "guided " << Label(s, r) << " eps " << eps;
                // Continues from the guided results, so a mismatch there usually shows up in the
                // second comparison too. For radii of 0 or less there are no partial values and
                // unmixing changes nothing.
                RefUnmix(scene.image, scene.mask, expect);
                UnmixEdgeColors(scene.image, scene.mask, got);
                EXPECT_TRUE(SameFloats(expect, got)) << "guided+unmix " << Label(s, r) << " eps " << eps;
            }
        }
    }
}

// ---- Behaviour ----

TEST(FeatherMask, WorkedRowsAcrossAVerticalBoundary) {
    struct Case {
        int32_t r;
        std::vector<float> row;  // from the last background column outwards
    };
    // With r = 1 and six background columns, x = 4 sees columns 3 to 5 and gives 1, x = 5 sees two
    // background columns of three, x = 6 sees one and x = 7 none. Near the top and bottom, count
    // and area shrink by the same factor, so 12 / 15 and 20 / 25 round to the same float.
    const Case cases[] = {
        {1, {1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f}},
        {2, {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f}},
    };
    for (const Case& c : cases) {
        const int32_t w = 13, h = 7, bgColumns = 6;
        SoftMask soft = FeatherMask(VerticalBoundary(w, h, bgColumns), w, h, c.r);
        for (int32_t y = 0; y < h; ++y) {
            for (size_t k = 0; k < c.row.size(); ++k) {
                // k = 0 is the last column whose whole window is background: x = 4 for r = 1 and x
                // = 3 for r = 2.
                const int32_t x = bgColumns - c.r + int32_t(k) - 1;
                EXPECT_EQ(soft[size_t(y) * w + x], c.row[k]) << "r=" << c.r << " x=" << x << " y=" << y;
            }
            EXPECT_EQ(soft[size_t(y) * w], 1.0f);
            EXPECT_EQ(soft[size_t(y) * w + w - 1], 0.0f);
        }
    }
}

TEST(FeatherMask, NarrowRowAveragesOnlyTheValuesInside) {
    const HardMask mask = {1, 0, 0};
    // Radius 5 covers the row from any position, so all three pixels average one background value
    // over three samples.
    SoftMask soft = FeatherMask(mask, 3, 1, 5);
    EXPECT_EQ(soft, SoftMask(3, 1.0f / 3.0f));
}

TEST(SoftMask, RadiusZeroOrLessPassesTheHardMaskThrough) {
    Scene scene = RandomScene(9, 6, 3);
    // The smallest 32-bit integer has no positive counterpart, so negating it or taking its
    // absolute value would overflow.
    for (int32_t r : {0, -1, std::numeric_limits<int32_t>::min()}) {
        SoftMask expect = ToSoft(MaskAsFloat(scene.mask));
        EXPECT_EQ(FeatherMask(scene.mask, 9, 6, r), expect);
        SoftMask guided = GuidedRefine(scene.mask, scene.image, r, 0.001f);
        EXPECT_EQ(guided, expect);
        UnmixEdgeColors(scene.image, scene.mask, guided);
        EXPECT_EQ(guided, expect) << "no partial value to unmix";
    }
}

TEST(SoftMask, UniformMasksStayExactUpToTheEdges) {
    Scene scene = RandomScene(23, 14, 8);
    for (uint8_t value : {uint8_t(0), uint8_t(1)}) {
        const HardMask mask(scene.mask.size(), value);
        // With the largest radius, x + r overflows in 32-bit arithmetic, so the window has to be
        // clipped in a wider type.
        for (int32_t r : {1, 3, 5, 40, std::numeric_limits<int32_t>::max()}) {
            EXPECT_EQ(FeatherMask(mask, 23, 14, r), SoftMask(mask.size(), float(value))) << int(value) << " r=" << r;
            SoftMask guided = GuidedRefine(mask, scene.image, r, 0.001f);
            EXPECT_EQ(guided, SoftMask(mask.size(), float(value))) << int(value) << " r=" << r;
        }
    }
}

// The running float sums of the guide planes drift by a few ulps; the mask's
// own mean must not, or kept pixels far from any edge would lose alpha.
TEST(GuidedRefine, OnlyPixelsNearTheBoundaryBecomePartial) {
    const int32_t w = 157, h = 121;
    Scene scene = RandomScene(w, h, 77);
    for (int32_t r : {1, 3, 5}) {
        SoftMask soft = GuidedRefine(scene.mask, scene.image, r, 0.001f);
        UnmixEdgeColors(scene.image, scene.mask, soft);
        int64_t partial = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                bool mixed = false;
                const uint8_t own = scene.mask[size_t(y) * w + x];
                // Brute-force search of the clipped window for a pixel of the other side. The
                // mixed flag stops the outer loop after the row where one is found.
                for (int32_t j = std::max(0, y - r); j <= std::min(h - 1, y + r) && !mixed; ++j)
                    for (int32_t i = std::max(0, x - r); i <= std::min(w - 1, x + r); ++i)
                        mixed |= scene.mask[size_t(j) * w + i] != own;
                const float v = soft[size_t(y) * w + x];
                if (!mixed) {
                    ASSERT_EQ(v, float(own)) << "x=" << x << " y=" << y << " r=" << r;
                } else {
                    // A mixed window may still end at exactly 0 or 1 after clamping, so such
                    // pixels are counted rather than required to be partial.
                    partial += v > 0.0f && v < 1.0f;
                }
                ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
            }
        }
        // A result that simply repeated the hard mask would pass the checks above; this one rules
        // it out.
        EXPECT_GT(partial, 0) << "r=" << r;
    }
}

TEST(SoftMask, BadInputGivesNothingToRemove) {
    Scene scene = RandomScene(6, 5, 4);
    // One byte short of the 30 that 6 x 5 needs. The expected answer is a full-size mask of zeros,
    // which marks all pixels as kept.
    HardMask shortMask(29, 1);
    EXPECT_EQ(FeatherMask(shortMask, 6, 5, 2), SoftMask(30, 0.0f));
    EXPECT_TRUE(FeatherMask(shortMask, 0, 5, 2).empty());
    EXPECT_TRUE(FeatherMask(shortMask, 6, -5, 2).empty());
    EXPECT_TRUE(FeatherMask(HardMask{}, 40000, 40000, 1).empty()) << "no giant allocation for a bogus size";
    EXPECT_EQ(GuidedRefine(shortMask, scene.image, 2, 0.001f), SoftMask(30, 0.0f));
    RgbaImage broken = scene.image;
    broken.pixels.pop_back();
    EXPECT_EQ(GuidedRefine(scene.mask, broken, 2, 0.001f), SoftMask(30, 0.0f));
    EXPECT_TRUE(GuidedRefine(scene.mask, RgbaImage{}, 2, 0.001f).empty());
    // A degenerate eps must not smuggle NaN into the mask.
    for (float eps : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // In a flat image variance and covariance are about 0, so an eps of 0 can lead to 0 / 0.
        // The range check also fails on NaN, because comparisons with NaN are false.
        for (float v : GuidedRefine(scene.mask, RgbaImage{6, 5, std::vector<uint8_t>(120, 90)}, 1, eps))
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "eps " << eps;
    }
    // Starts non-empty to show that a failed call clears the output instead of leaving old values.
    std::vector<float> out{1.0f};
    BoxMean(nullptr, 3, 3, 1, out);
    EXPECT_TRUE(out.empty());

    // The next three calls each have one input that is too short: the mask, the image and the soft
    // mask. None may change a value.
    SoftMask soft(30, 0.5f);
    UnmixEdgeColors(scene.image, shortMask, soft);
    UnmixEdgeColors(broken, scene.mask, soft);
    SoftMask shortSoft(29, 0.5f);
    UnmixEdgeColors(scene.image, scene.mask, shortSoft);
    EXPECT_EQ(soft, SoftMask(30, 0.5f));
    EXPECT_EQ(shortSoft, SoftMask(29, 0.5f));
}

// Border blue (the background), one red kept pixel, and three partial pixels
// of background, foreground and a half-way colour.
TEST(UnmixEdgeColors, MovesPartialValuesByColourPosition) {
    const int32_t w = 5, h = 3;
    RgbaImage image{w, h, {}};
    for (int32_t i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), {0, 0, 255, 255});
    HardMask mask(size_t(w * h), 1);
    auto set = [&](int x, int y, std::initializer_list<uint8_t> c) {
        std::copy(c.begin(), c.end(), image.pixels.begin() + (y * w + x) * 4);
    };
    set(1, 1, {255, 0, 0, 255});  // kept, the foreground mean
    // Only (1, 1) is marked as kept. The partial pixels stay background in the hard mask, so they
    // do not enter the foreground mean, which is pure red.
    mask[size_t(1 * w + 1)] = 0;
    set(2, 1, {255, 0, 0, 255});  // partial, foreground colour
    set(3, 1, {0, 0, 255, 255});  // partial, background colour
    SoftMask soft(size_t(w * h), 1.0f);
    soft[size_t(1 * w + 1)] = 0.0f;
    soft[size_t(1 * w + 2)] = 0.5f;
    soft[size_t(1 * w + 3)] = 0.25f;
    soft[size_t(0)] = 0.0f;  // exact values are never touched
    // The expected values are sums of powers of two, exact in float, so equality needs no
    // tolerance.
    SoftMask expect = soft;
    expect[size_t(1 * w + 2)] = 0.25f;            // t = 1: halfway toward 0
    expect[size_t(1 * w + 3)] = 0.5f + 0.125f;    // t = 0: halfway toward 1
    UnmixEdgeColors(image, mask, soft);
    EXPECT_EQ(soft, expect);
}

TEST(UnmixEdgeColors, LeavesValuesWhenForegroundCannotBeTold) {
    const int32_t w = 4, h = 4;
    // Every kept pixel is transparent: no foreground to measure.
    RgbaImage image{w, h, std::vector<uint8_t>(size_t(w * h * 4), 255)};
    HardMask mask(size_t(w * h), 1);
    // Pixel 5 is (1, 1), the single kept pixel. With its alpha at 0 the foreground count stays 0.
    mask[5] = 0;
    image.pixels[5 * 4 + 3] = 0;
    SoftMask soft(size_t(w * h), 0.5f);
    UnmixEdgeColors(image, mask, soft);
    EXPECT_EQ(soft, SoftMask(size_t(w * h), 0.5f));
    // Opaque foreground of the background's own colour.
    image.pixels[5 * 4 + 3] = 255;
    // Now the foreground mean exists but equals the white background, so the squared distance is 0
    // and the values must again stay.
    UnmixEdgeColors(image, mask, soft);
    EXPECT_EQ(soft, SoftMask(size_t(w * h), 0.5f));
}
