#include "canvas/hand_image.h"

#include <gtest/gtest.h>

namespace {

RgbaImage Picture(int32_t w, int32_t h, std::vector<uint8_t> pixels) {
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels = std::move(pixels);
    return image;
}

TEST(HandImage, HalvingAveragesTwoByTwoBlocksTruncated) {
    // 4 x 2: left block two opaque white over two transparent; right block red over blue.
    const RgbaImage picture = Picture(4, 2, {
        255, 255, 255, 255,  255, 255, 255, 255,  255, 0, 0, 255,  255, 0, 0, 255,
        0, 0, 0, 0,          0, 0, 0, 0,          0, 0, 255, 255,  0, 0, 255, 254,
    });
    const RgbaImage out = ScaleHandPicture(picture, 2);
    ASSERT_EQ(out.width, 2);
    ASSERT_EQ(out.height, 2);
    // Rows come from h = 2 into 2 outputs: one row each; columns pair up.
    EXPECT_EQ(std::vector<uint8_t>(out.pixels.begin(), out.pixels.begin() + 8),
              (std::vector<uint8_t>{255, 255, 255, 255, 255, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(out.pixels.begin() + 8, out.pixels.end()),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 255, 254}));

    const RgbaImage square = Picture(2, 2, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0});
    const RgbaImage one = ScaleHandPicture(square, 1);
    EXPECT_EQ(one.pixels, (std::vector<uint8_t>{127, 127, 127, 127}));
}

TEST(HandImage, NaturalSizeAndEnlargement) {
    const RgbaImage picture = Picture(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(ScaleHandPicture(picture, 0).pixels, picture.pixels);
    EXPECT_EQ(ScaleHandPicture(picture, -3).width, 2);
    // Size 4 of a 2 x 1 picture: every source column twice, the one row four times.
    const RgbaImage big = ScaleHandPicture(picture, 4);
    ASSERT_EQ(big.width, 4);
    ASSERT_EQ(big.height, 4);
    const std::vector<uint8_t> row = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8};
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(std::vector<uint8_t>(big.pixels.begin() + y * 16, big.pixels.begin() + y * 16 + 16), row);
    }
    EXPECT_TRUE(ScaleHandPicture(RgbaImage{}, 32).pixels.empty());
}

TEST(HandImage, MaskBitsMarkOnlyFullyTransparentPixels) {
    // 9 x 2 so a row spills into a second byte and pads to 4 bytes.
    std::vector<uint8_t> pixels(9 * 2 * 4, 200);
    auto alpha = [&](int x, int y) -> uint8_t& { return pixels[(size_t(y) * 9 + size_t(x)) * 4 + 3]; };
    alpha(0, 0) = 0;
    alpha(1, 0) = 1;
    alpha(8, 0) = 0;
    alpha(7, 1) = 0;
    const RgbaImage image = Picture(9, 2, pixels);
    EXPECT_EQ(IconMaskStride(9), 4);
    EXPECT_EQ(IconMaskStride(32), 4);
    EXPECT_EQ(IconMaskStride(33), 8);
    const std::vector<uint8_t> bits = IconMaskBits(image);
    EXPECT_EQ(bits, (std::vector<uint8_t>{0x80, 0x80, 0, 0, 0x01, 0x00, 0, 0}));
}

TEST(HandImage, ColourBytesSwapToBgraWithStraightAlpha) {
    const RgbaImage image = Picture(1, 1, {255, 10, 0, 128});
    EXPECT_EQ(IconColourBytes(image), (std::vector<uint8_t>{0, 10, 255, 128}));
}

}  // namespace
