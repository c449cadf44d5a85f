/*
 * Builds images from a table of sides and byte counts: 3 x 2 is valid with 24 bytes, 4 a pixel,
 * and invalid with 23 or 25.
 */
#include <gtest/gtest.h>

#include "engine/image.h"

TEST(ImageValidity, RequiresPositiveSidesAndExactByteCount) {
    struct Case { int32_t w, h; size_t bytes; bool valid; };
    const Case cases[] = {
        {3, 2, 24, true}, {0, 2, 0, false}, {3, 0, 0, false}, {-1, 2, 8, false},
        {3, 2, 23, false}, {3, 2, 25, false},
    };
    for (const Case& c : cases) {
        RgbaImage img{c.w, c.h, std::vector<uint8_t>(c.bytes)};
        EXPECT_EQ(IsValidImage(img), c.valid) << c.w << "x" << c.h << " bytes " << c.bytes;
    }
}
