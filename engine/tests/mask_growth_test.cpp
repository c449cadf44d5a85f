#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/bit_rows.h"
#include "engine/mask_growth.h"
#include "fill_fixtures.h"

namespace {

HardMask FromPicture(const std::vector<std::string>& rows) {
    HardMask m;
    for (const std::string& r : rows)
        for (char c : r) m.push_back(c == '#' ? 1 : 0);
    return m;
}

std::string Joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& r : rows) s += r + "\n";
    return s;
}

std::string Grown(const std::vector<std::string>& rows, int32_t radius) {
    HardMask m = FromPicture(rows);
    GrowShrinkMask(m, int32_t(rows[0].size()), int32_t(rows.size()), radius);
    return MaskPicture(m, int32_t(rows[0].size()));
}

// Straight from the rule: every in-image position of the disk, set or not.
HardMask ReferenceGrowShrink(const HardMask& m, int32_t w, int32_t h, int32_t radius) {
    radius = std::clamp(radius, kGrowRange.minValue, kGrowRange.maxValue);
    if (radius == 0) return m;
    const int32_t r = std::abs(radius);
    HardMask out(m.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int n = 0, s = 0;
            for (int32_t dy = -r; dy <= r; ++dy)
                for (int32_t dx = -r; dx <= r; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (dx * dx + dy * dy > r * r || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    ++n;
                    if (m[size_t(ny) * size_t(w) + size_t(nx)]) ++s;
                }
            out[size_t(y) * size_t(w) + size_t(x)] = radius > 0 ? uint8_t(s > 0) : uint8_t(s == n);
        }
    return out;
}

HardMask RandomMask(std::mt19937& rng, int32_t w, int32_t h, int density) {
    HardMask m(size_t(w) * size_t(h));
    for (auto& v : m) v = std::uniform_int_distribution<int>(0, 99)(rng) < density ? 1 : 0;
    // Solid blotches of either value, some with set bytes other than 1.
    for (int b = 0; b < 6; ++b) {
        const int x0 = std::uniform_int_distribution<int>(0, w - 1)(rng);
        const int y0 = std::uniform_int_distribution<int>(0, h - 1)(rng);
        const uint8_t v = uint8_t(b % 2 ? 0 : std::uniform_int_distribution<int>(1, 255)(rng));
        for (int y = y0; y < std::min(h, y0 + 11); ++y)
            for (int x = x0; x < std::min(w, x0 + 17); ++x) m[size_t(y) * size_t(w) + size_t(x)] = v;
    }
    return m;
}

TEST(DiskHalfWidth, RowsOfTheRoundElement) {
    // r = 5: rows 0..5 reach 5, 4, 4, 4, 3, 0 (4² + 3² = 25 is inside, 5² + 1 is not).
    const int32_t r5[] = {5, 4, 4, 4, 3, 0};
    for (int32_t dy = 0; dy <= 5; ++dy) {
        EXPECT_EQ(DiskHalfWidth(5, dy), r5[dy]) << dy;
        EXPECT_EQ(DiskHalfWidth(5, -dy), r5[dy]) << -dy;
    }
    EXPECT_EQ(DiskHalfWidth(5, 6), -1);
    EXPECT_EQ(DiskHalfWidth(1, 1), 0);  // radius 1 is the plus shape
    EXPECT_EQ(DiskHalfWidth(0, 0), 0);
}

TEST(GrowShrinkMask, RoundElementOnSmallPictures) {
    struct Case {
        int32_t radius;
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        // One marked pixel grows into the plus (r 1) and into the 13-pixel disk of radius 2.
        {1, {".......", ".......", ".......", "...#...", ".......", ".......", "......."},
            {".......", ".......", "...#...", "..###..", "...#...", ".......", "......."}},
        {2, {".......", ".......", ".......", "...#...", ".......", ".......", "......."},
            {".......", "...#...", "..###..", ".#####.", "..###..", "...#...", "......."}},
        // Shrinking a 5 x 5 square by 1 leaves its 3 x 3 core; by 2, its centre only
        // (the disk of radius 2 fits around the centre alone).
        {-1, {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."},
             {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}},
        {-2, {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."},
             {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
        // The border does not erode: only the unmarked pixel eats into its disk.
        {-1, {"#######", "#######", "#######", "###.###"},
             {"#######", "#######", "###.###", "##...##"}},
        {-5, {"#####", "#####", "#####"}, {"#####", "#####", "#####"}},
        {5, {".....", ".....", "....."}, {".....", ".....", "....."}},
        // Growing from a border pixel stays inside the image.
        {1, {"#....", ".....", "....."}, {"##...", "#....", "....."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Grown(c.in, c.radius), Joined(c.out)) << "radius " << c.radius << "\n" << Joined(c.in);
}

TEST(GrowShrinkMask, ClampsTheRadiusAndIgnoresBadSizes) {
    std::mt19937 rng(7);
    const HardMask m = RandomMask(rng, 37, 29, 50);
    for (auto [given, clamped] : {std::pair{9, 5}, std::pair{-100, -5}, std::pair{2147483647, 5}}) {
        HardMask a = m, b = m;
        GrowShrinkMask(a, 37, 29, given);
        GrowShrinkMask(b, 37, 29, clamped);
        EXPECT_EQ(a, b) << given;
    }
    HardMask zero = m;
    GrowShrinkMask(zero, 37, 29, 0);  // radius 0: untouched, set bytes other than 1 included
    EXPECT_EQ(zero, m);
    HardMask bad{1, 0, 0, 1, 0};
    GrowShrinkMask(bad, 2, 2, 1);
    GrowShrinkMask(bad, 0, 5, 1);
    GrowShrinkMask(bad, 5, -1, 1);
    EXPECT_EQ(bad, (HardMask{1, 0, 0, 1, 0}));
}

TEST(GrowShrinkMask, MatchesTheDiskReferenceOnRandomMasks) {
    // Widths around the 64-pixel word and the 8-pixel unpack groups, strips one
    // pixel wide or tall, and masks tall enough to be split over threads.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1},   {1, 37},  {37, 1},  {3, 3},   {7, 5},  {9, 2},
                                                  {63, 9},  {64, 7},  {65, 11}, {127, 4}, {129, 70}, {1, 301},
                                                  {301, 1}, {3, 257}, {301, 203}, {191, 127}};
    std::mt19937 rng(2024);
    for (auto [w, h] : sizes)
        for (int density : {5, 50, 95})
            for (int32_t radius = kGrowRange.minValue; radius <= kGrowRange.maxValue; ++radius) {
                const HardMask m = RandomMask(rng, w, h, density);
                HardMask fast = m;
                GrowShrinkMask(fast, w, h, radius);
                ASSERT_EQ(fast, ReferenceGrowShrink(m, w, h, radius)) << w << "x" << h << " density " << density
                                                                       << " radius " << radius;
            }
}

TEST(GrowShrinkMask, EveryRowSplitGivesTheSameMask) {
    // The kernel run over bands of rows, as the threads run it: single rows,
    // bands shorter than the radius, and random cuts, for every radius.
    std::mt19937 rng(99);
    for (auto [w, h] : {std::pair{23, 17}, std::pair{130, 41}, std::pair{1, 12}}) {
        const HardMask m = RandomMask(rng, w, h, 40);
        const int32_t wpr = WordsPerRow(w);
        std::vector<uint64_t> packed(size_t(wpr) * size_t(h));
        for (int32_t y = 0; y < h; ++y) PackRow(m.data() + size_t(y) * size_t(w), w, packed.data() + size_t(y) * size_t(wpr));
        for (int32_t radius = kGrowRange.minValue; radius <= kGrowRange.maxValue; ++radius) {
            if (radius == 0) continue;  // the entry returns before the kernel
            const HardMask expected = ReferenceGrowShrink(m, w, h, radius);
            for (int trial = 0; trial < 12; ++trial) {
                std::vector<int32_t> cuts{0, h};
                const int pieces = trial == 0 ? h - 1 : std::uniform_int_distribution<int>(0, 6)(rng);
                for (int p = 0; p < pieces; ++p)
                    cuts.push_back(trial == 0 ? p + 1 : std::uniform_int_distribution<int32_t>(0, h)(rng));
                std::sort(cuts.begin(), cuts.end());
                HardMask out(m.size(), 7);
                for (size_t c = 0; c + 1 < cuts.size(); ++c)
                    GrowShrinkPackedRows(packed.data(), w, h, radius, cuts[c], cuts[c + 1],
                                         out.data() + size_t(cuts[c]) * size_t(w));
                ASSERT_EQ(out, expected) << w << "x" << h << " radius " << radius << " trial " << trial;
            }
        }
    }
}

}  // namespace
