/*
 * Compresses alpha planes and decompresses them again, checking that the bytes come back unchanged
 * and that the stored size stays within bounds. A plane goes through CompressAlpha into a
 * CompressedAlpha made of strips, then back through DecompressAlpha as a new plane, or through
 * DecompressAlphaInto into memory the caller already holds. Later tests alter the strips or the
 * size between the two steps to see how the decoder treats data that no longer fits.
 */
#include "editing/alpha_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editing/tests/test_planes.h"

namespace {

struct Plane {
    const char* name;
    int32_t width, height;
    std::vector<uint8_t> alpha;
};

// Each plane's byte list must hold exactly width * height bytes, because CompressAlpha gets a bare
// pointer and cannot check the length. Tests look planes up by name, so a renamed entry needs the
// same change in StoredSizeFollowsTheContent.
std::vector<Plane> Planes() {
    std::vector<Plane> planes;
    auto add = [&](const char* name, int32_t w, int32_t h, std::vector<uint8_t> a) {
        planes.push_back({name, w, h, std::move(a)});
    };
    add("random", 613, 419, NoisePlane(613, 419, 1));
    add("all 0", 613, 419, std::vector<uint8_t>(613 * 419, 0));
    add("all 255", 2000, 1500, std::vector<uint8_t>(2000 * 1500, 255));
    std::vector<uint8_t> alternating(701 * 333);
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = (i % 2) ? 255 : 0;
    add("alternating 0 / 255", 701, 333, alternating);
    add("photo-like cut-out", 1531, 1023, CutOutPlane(1531, 1023, 0));
    add("one pixel", 1, 1, {77});
    add("one column", 1, 5000, NoisePlane(1, 5000, 2));
    add("one row wider than a strip's share", 32768, 2, CutOutPlane(32768, 2, 1));
    // Runs of every length around the shortest one worth a run token, and
    // runs long enough for three-byte headers, crossing rows and strips.
    std::vector<uint8_t> runs;
    // Values 20, 40 up to 220 differ between neighbours, so no two of these runs merge. Together
    // they take 66 bytes.
    for (int length = 1; length < 12; ++length) runs.insert(runs.end(), size_t(length), uint8_t(length * 20));
    runs.insert(runs.end(), 300000, 9);
    // These share the value 9 with the run before, making one run of 300,003 bytes. The single 10
    // after it ends the run.
    runs.insert(runs.end(), 3, 9);
    runs.insert(runs.end(), 1, 10);
    while (runs.size() % 257) runs.push_back(uint8_t(runs.size()));
    // The 300,070 bytes above are padded with 106 values that step by one, so the padding adds no
    // run. That fills 1168 rows of 257.
    add("runs of 1 to 11, a long run", 257, int32_t(runs.size() / 257), runs);
    return planes;
}

TEST(AlphaCodec, RoundTripsEveryKindOfPlane) {
    for (const Plane& p : Planes()) {
        SCOPED_TRACE(p.name);
        CompressedAlpha coded;
        ASSERT_TRUE(CompressAlpha(p.alpha.data(), p.width, p.height, coded));
        EXPECT_EQ(coded.width, p.width);
        EXPECT_EQ(coded.height, p.height);
        uint64_t stored = 0;
        for (const AlphaStrip& strip : coded.strips) stored += strip.bytes.size();
        // storedBytes is a separate field, so it is checked against the strips it sums up.
        EXPECT_EQ(coded.storedBytes, stored);
        // Never larger than the plane: what does not shrink is kept as it is.
        EXPECT_LE(coded.storedBytes, p.alpha.size());
        EXPECT_EQ(DecompressAlpha(coded), p.alpha);
    }
}

TEST(AlphaCodec, StoredSizeFollowsTheContent) {
    const std::vector<Plane> planes = Planes();
    auto find = [&](const std::string& name) -> const Plane& {
        for (const Plane& p : planes) {
            if (name == p.name) return p;
        }
        // An unknown name falls back to the random plane, so the names in the cases must match
        // those in Planes() exactly.
        return planes.front();
    };
    // Equal limits of 1.0 pin the stored size to the plane size. A maximum of 0.001 lets the
    // 3,000,000 bytes of "all 255" take at most 3000.
    struct Case {
        const char* name;
        double maxFraction;  // stored bytes / plane bytes, at most
        double minFraction;
    };
    const Case cases[] = {
        {"random", 1.0, 1.0},               // stored raw, byte for byte
        {"alternating 0 / 255", 1.0, 1.0},  // no runs at all
        {"all 0", 0.001, 0.0},
        {"all 255", 0.001, 0.0},
        {"photo-like cut-out", 0.05, 0.0},
    };
    for (const Case& c : cases) {
        const Plane& p = find(c.name);
        CompressedAlpha coded;
        ASSERT_TRUE(CompressAlpha(p.alpha.data(), p.width, p.height, coded));
        const double fraction = double(coded.storedBytes) / double(p.alpha.size());
        EXPECT_LE(fraction, c.maxFraction) << c.name;
        EXPECT_GE(fraction, c.minFraction) << c.name;
    }
}

TEST(AlphaCodec, DecodesIntoTheAlphaOfRgbaPixelsOnly) {
    const int32_t w = 37, h = 23;
    const std::vector<uint8_t> alpha = CutOutPlane(w, h, 3);
    CompressedAlpha coded;
    ASSERT_TRUE(CompressAlpha(alpha.data(), w, h, coded));
    // Into a 5-pixel margin of a wider RGBA image, red on blue.
    const int32_t imageWidth = w + 9;
    std::vector<uint8_t> rgba(size_t(imageWidth) * (h + 7) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = (i / 4) % 2 ? 230 : 10;
        rgba[i + 1] = uint8_t(i);
        rgba[i + 2] = (i / 4) % 2 ? 10 : 230;
        rgba[i + 3] = 99;
    }
    // Copied before decoding, then given the new alpha by hand, so a stray write to a colour byte
    // or to the margin shows up in the comparison.
    std::vector<uint8_t> expected = rgba;
    const size_t stride = size_t(imageWidth) * 4;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            expected[size_t(y + 5) * stride + size_t(x + 5) * 4 + 3] = alpha[size_t(y) * w + x];
        }
    }
    // The target starts at the alpha byte of pixel (5, 5), and a step of 4 moves from one alpha to
    // the next. With a stride of 184 bytes the offset is 920 + 20 + 3 = 943.
    ASSERT_TRUE(DecompressAlphaInto(coded, rgba.data() + 5 * stride + 5 * 4 + 3, stride, 4));
    EXPECT_EQ(rgba, expected);
}

TEST(AlphaCodec, RejectsPlanesThatDoNotAddUp) {
    const std::vector<uint8_t> alpha = NoisePlane(40, 30, 4);
    CompressedAlpha coded;
    ASSERT_TRUE(CompressAlpha(alpha.data(), 40, 30, coded));
    std::vector<uint8_t> target(alpha.size(), 5);
    CompressedAlpha shortOne = coded;
    // The strips still hold 30 rows of 40 bytes, while 31 rows would need 1240. The target has
    // room for 1200, so the mismatch has to be found before any row is written.
    shortOne.height = 31;
    EXPECT_FALSE(DecompressAlphaInto(shortOne, target.data(), 40, 1));
    CompressedAlpha cutRaw = coded;
    cutRaw.strips.front().bytes.pop_back();
    EXPECT_FALSE(DecompressAlphaInto(cutRaw, target.data(), 40, 1));
    // Both refusals must leave the target as it was, not half decoded.
    EXPECT_EQ(target, std::vector<uint8_t>(alpha.size(), 5));
    EXPECT_TRUE(DecompressAlpha(shortOne).empty());

    CompressedAlpha none;
    EXPECT_FALSE(CompressAlpha(alpha.data(), 0, 30, none));
    EXPECT_FALSE(CompressAlpha(alpha.data(), 40, -1, none));
    EXPECT_TRUE(none.strips.empty());
}

TEST(AlphaCodec, ADamagedCodedStripStaysInsideItsRows) {
    const int32_t w = 64, h = 8;
    const std::vector<uint8_t> alpha(size_t(w) * h, 0);
    CompressedAlpha coded;
    ASSERT_TRUE(CompressAlpha(alpha.data(), w, h, coded));
    // The bytes put in below are run and literal tokens, which have a meaning only in a strip that
    // is not stored raw.
    ASSERT_FALSE(coded.strips.front().raw);
    // A run of 100 sevens, then a literal claiming 1000 bytes where 3 follow.
    coded.strips.front().bytes = {0xC1, 0x01, 0x07, 0xCE, 0x0F, 1, 2, 3};
    // One row more than the plane, so a write past the last row lands in bytes that are checked.
    std::vector<uint8_t> target(size_t(w) * (h + 1), 42);
    DecompressAlphaInto(coded, target.data(), size_t(w), 1);
    // The run fills row 0 and the first 36 bytes of row 1. The literal that claims too much writes
    // nothing, not even the 3 bytes it has.
    for (size_t i = 0; i < target.size(); ++i) ASSERT_EQ(target[i], i < 100 ? 7 : 42) << i;
}

}  // namespace
