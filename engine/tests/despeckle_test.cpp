/*
 * Checks mask clean-up with 3 x 3 windows at three levels: single erosion and dilation passes,
 * whole clean-ups of small drawn masks, and random masks compared byte for byte with a plain
 * reference. Drawn masks go from rows of text to a byte mask, are cleaned in place and turned back
 * into text, so a failure prints as a picture. The random masks add the long rows and tall images
 * that pictures cannot show.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/despeckle.h"
#include "fill_fixtures.h"

namespace {

// Anything but # becomes 0. Row lengths are not checked, so callers must pass rows of equal
// length.
HardMask FromPicture(const std::vector<std::string>& rows) {
    HardMask m;
    for (const std::string& r : rows)
        for (char c : r) m.push_back(c == '#' ? 1 : 0);
    return m;
}

// The width comes from the first row, so there must be at least one.
std::string Despeckled(const std::vector<std::string>& rows) {
    HardMask m = FromPicture(rows);
    DespeckleMask(m, int32_t(rows[0].size()), int32_t(rows.size()));
    return MaskPicture(m, int32_t(rows[0].size()));
}

// Ends the last row with a newline too, as MaskPicture does, so both strings compare directly.
std::string Joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& r : rows) s += r + "\n";
    return s;
}

TEST(MorphologyPass, WindowIsClippedToTheImage) {
    // Corner, edge and interior windows hold 4, 6 and 9 positions; outside
    // positions count neither way, so erosion does not eat from the border.
    HardMask src = FromPicture({"##.##", "#####", "#####"});
    HardMask out;
    // false erodes: the hole at column 2, row 0 lies in the windows of columns 1 to 3 in rows 0
    // and 1, so those six positions clear.
    MorphologyPass(src, out, 5, 3, false);
    EXPECT_EQ(MaskPicture(out, 5), "#...#\n#...#\n#####\n");
    MorphologyPass(FromPicture({"#....", ".....", "....#"}), out, 5, 3, true);
    EXPECT_EQ(MaskPicture(out, 5), "##...\n##.##\n...##\n");
    MorphologyPass(HardMask{1, 1, 1}, out, 2, 2, true);  // wrong size: rewritten as zeros
    EXPECT_EQ(out, HardMask(3, 0));
}

TEST(Despeckle, RemovesThinMarksAndFillsThinGaps) {
    struct Case { std::vector<std::string> in, out; };
    const std::vector<std::string> empty(7, "......."), full(7, "#######");
    // A bar two rows thick has no pixel with a full window, so erosion wipes it out; one of three
    // rows keeps its middle row and grows back. Gaps mirror this: two columns close, three stay
    // open.
    const Case cases[] = {
        {{".......", ".......", ".......", "...#...", ".......", ".......", "......."}, empty},
        {{".......", ".......", ".......", "#######", ".......", ".......", "......."}, empty},
        {{".......", ".......", "#######", "#######", ".......", ".......", "......."}, empty},
        {{".......", ".......", "#######", "#######", "#######", ".......", "......."},
         {".......", ".......", "#######", "#######", "#######", ".......", "......."}},
        {{"#######", "#######", "#######", "###.###", "#######", "#######", "#######"}, full},
        {{"###.###", "###.###", "###.###", "###.###", "###.###", "###.###", "###.###"}, full},
        {{"##..###", "##..###", "##..###", "##..###", "##..###", "##..###", "##..###"}, full},
        {{"##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##"},
         {"##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##"}},
        {{".######", "#######", "#######", "#######", "#######", "#######", "#######"}, full},
        {empty, empty},
        {full, full},
    };
    for (const Case& c : cases) EXPECT_EQ(Despeckled(c.in), Joined(c.out)) << Joined(c.in);
}

TEST(Despeckle, WrongLengthOrSizeLeavesTheMaskAlone) {
    HardMask m{1, 0, 1, 0, 1};
    DespeckleMask(m, 2, 2);
    EXPECT_EQ(m, (HardMask{1, 0, 1, 0, 1}));
    DespeckleMask(m, 0, 5);
    EXPECT_EQ(m, (HardMask{1, 0, 1, 0, 1}));
    // Three such rows take six words and only two are given, so m must keep its old contents.
    DespecklePacked(std::vector<uint64_t>(2), 65, 3, m);  // 65 pixels need two words a row
    EXPECT_EQ(m, (HardMask{1, 0, 1, 0, 1}));
}

TEST(Despeckle, MatchesFourPlainPassesOnRandomMasks) {
    // Widths around the 64-pixel word and 8-pixel group boundaries, heights
    // around the row bands, random densities and blotches, any set byte value.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1},  {1, 37},  {37, 1},  {2, 2},   {7, 5},   {8, 3},
                                                  {63, 9}, {64, 7},  {65, 11}, {127, 4}, {128, 3}, {129, 70},
                                                  {301, 203}, {3, 257}, {200, 1}, {1, 300}};
    std::mt19937 rng(12345);
    for (auto [w, h] : sizes) {
        for (int density : {10, 50, 90}) {
            HardMask m(size_t(w) * size_t(h));
            for (auto& v : m) v = std::uniform_int_distribution<int>(0, 99)(rng) < density ? 1 : 0;
            // A few solid blotches so that openings and closings keep something.
            for (int b = 0; b < 4; ++b) {
                // In noise of density 50 an interior window is full only about once in 512 (0.5 to
                // the ninth), hence blotches of up to 13 x 9, clipped at the image edge.
                int x0 = std::uniform_int_distribution<int>(0, w - 1)(rng), y0 = std::uniform_int_distribution<int>(0, h - 1)(rng);
                uint8_t v = uint8_t(b % 2 ? 0 : std::uniform_int_distribution<int>(1, 255)(rng));
                for (int y = y0; y < std::min(h, y0 + 9); ++y)
                    for (int x = x0; x < std::min(w, x0 + 13); ++x) m[size_t(y) * size_t(w) + size_t(x)] = v;
            }
            HardMask expected = m, fast = m;
            ReferenceDespeckle(expected, w, h);
            DespeckleMask(fast, w, h);
            ASSERT_EQ(fast, expected) << w << "x" << h << " density " << density;
        }
    }
}

}  // namespace
