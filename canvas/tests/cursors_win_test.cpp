// The hand cursor and icon as Windows builds them from the picture.
#include <gtest/gtest.h>

#include "canvas/cursors.h"

namespace {

// What ReadIcon gets back from an HICON. The two bitmap handles inside info are already deleted
// when ReadIcon returns, so only fIcon and the hot spot may be read from it afterwards.
struct IconParts {
    ICONINFO info{};
    int32_t width = 0, height = 0;
    std::vector<uint8_t> colour;  // B G R A, top-down
    std::vector<uint8_t> mask;    // 1 bpp, rows padded to 32 bits, top-down
};

// GetIconInfo hands out copies of both bitmaps that the caller owns, which is why they are deleted
// here while the icon itself stays with the test.
bool ReadIcon(HICON icon, IconParts& parts) {
    if (!icon || !GetIconInfo(icon, &parts.info)) return false;
    BITMAP bm{};
    GetObjectW(parts.info.hbmColor, sizeof(bm), &bm);
    parts.width = bm.bmWidth;
    parts.height = bm.bmHeight;
    HDC dc = GetDC(nullptr);
    // A plain BITMAPINFO has room for one colour entry, but GetDIBits fills in two for a 1 bpp
    // bitmap, so the buffer carries both.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = parts.width;
    // A negative height asks for top-down rows, so row y starts y strides into the buffer.
    info.header.biHeight = -parts.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 32;
    info.header.biCompression = BI_RGB;
    parts.colour.resize(size_t(parts.width) * size_t(parts.height) * 4);
    const int rowsColour = GetDIBits(dc, parts.info.hbmColor, 0, UINT(parts.height), parts.colour.data(),
                                     reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    info.header.biBitCount = 1;
    // Rows are rounded up to whole 32-bit words: 4 bytes for width 32, 8 bytes for width 64.
    parts.mask.resize(size_t((parts.width + 31) / 32 * 4) * size_t(parts.height));
    const int rowsMask = GetDIBits(dc, parts.info.hbmMask, 0, UINT(parts.height), parts.mask.data(),
                                   reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(parts.info.hbmColor);
    DeleteObject(parts.info.hbmMask);
    // GetDIBits returns the number of rows copied, so a partial read counts as a failure.
    return rowsColour == parts.height && rowsMask == parts.height;
}

// The leftmost pixel sits in the highest bit of its byte: x = 20 is in byte 2, shifted right by 7
// - 4 = 3. A set bit means transparent.
bool MaskBit(const IconParts& p, int32_t x, int32_t y) {
    const size_t stride = size_t((p.width + 31) / 32 * 4);
    return (p.mask[size_t(y) * stride + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

std::vector<uint8_t> ColourAt(const IconParts& p, int32_t x, int32_t y) {
    const size_t i = (size_t(y) * size_t(p.width) + size_t(x)) * 4;
    return {p.colour[i], p.colour[i + 1], p.colour[i + 2], p.colour[i + 3]};
}

// 64 x 64: opaque red on the left half, transparent on the right, with a
// 2 x 2 block of two white and two transparent pixels at the top left and one
// barely visible pixel block on the right.
RgbaImage SyntheticHand() {
    RgbaImage picture;
    picture.width = 64;
    picture.height = 64;
    picture.pixels.resize(64 * 64 * 4, 0);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = picture.pixels.data() + (size_t(y) * 64 + size_t(x)) * 4;
            p[0] = 255, p[3] = 255;
        }
    }
    auto put = [&](int x, int y, uint8_t v, uint8_t a) {
        uint8_t* p = picture.pixels.data() + (size_t(y) * 64 + size_t(x)) * 4;
        p[0] = p[1] = p[2] = v, p[3] = a;
    };
    // Halved, this block sums to 2 * 255 = 510 in each channel, and 510 / 4 truncates to 127.
    put(0, 0, 255, 255), put(1, 0, 255, 255), put(0, 1, 0, 0), put(1, 1, 0, 0);
    put(50, 50, 0, 4);  // averages to alpha 1 in output pixel (25, 25)
    return picture;
}

TEST(Cursors, CursorIsTheTwoByTwoAverageWithCentreHotSpot) {
    HICON cursor = CreateHandImageFrom(SyntheticHand(), true, 32);
    IconParts p;
    ASSERT_TRUE(ReadIcon(cursor, p));
    EXPECT_FALSE(p.info.fIcon);
    EXPECT_EQ(p.info.xHotspot, 16u);
    EXPECT_EQ(p.info.yHotspot, 16u);
    ASSERT_EQ(p.width, 32);
    ASSERT_EQ(p.height, 32);
    // Premultiplying the colour 127 by the alpha 127 would have given about 63 here.
    EXPECT_EQ(ColourAt(p, 0, 0), (std::vector<uint8_t>{127, 127, 127, 127}));  // straight, not premultiplied
    EXPECT_EQ(ColourAt(p, 5, 20), (std::vector<uint8_t>{0, 0, 255, 255}));      // red
    EXPECT_EQ(ColourAt(p, 25, 25)[3], 1);
    EXPECT_FALSE(MaskBit(p, 0, 0));
    EXPECT_FALSE(MaskBit(p, 5, 20));
    EXPECT_FALSE(MaskBit(p, 25, 25));  // any alpha above 0 clears the bit
    // Output pixel (20, 5) covers source columns 40 and 41, in the transparent right half.
    EXPECT_TRUE(MaskBit(p, 20, 5));
    EXPECT_TRUE(MaskBit(p, 31, 31));
    DestroyCursor(cursor);
}

TEST(Cursors, IconKeepsNaturalSize) {
    HICON icon = CreateHandImageFrom(SyntheticHand(), false, 0);
    IconParts p;
    ASSERT_TRUE(ReadIcon(icon, p));
    EXPECT_TRUE(p.info.fIcon);  // (Windows ignores an icon's hot spot and reports its centre.)
    EXPECT_EQ(p.width, 64);
    // Without scaling nothing is averaged, so the transparent pixel (0, 1) keeps alpha 0 and its
    // mask bit, and (50, 50) keeps its alpha of 4.
    EXPECT_EQ(ColourAt(p, 0, 1)[3], 0);
    EXPECT_TRUE(MaskBit(p, 0, 1));
    EXPECT_FALSE(MaskBit(p, 50, 50));
    DestroyIcon(icon);
    // A picture without pixels gives null rather than an empty cursor.
    EXPECT_EQ(CreateHandImageFrom(RgbaImage{}, true, 32), nullptr);
}

TEST(Cursors, EmbeddedPictureMakesCachedCursorAndIcon) {
    RgbaImage picture;
    ASSERT_TRUE(LoadHandPicture(picture));
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 64);
    const HCURSOR cursor = HandCursor();
    ASSERT_NE(cursor, nullptr);
    // The same handle comes back on each call, so it is shared and this test must not destroy it,
    // unlike the handles made by CreateHandImageFrom.
    EXPECT_EQ(HandCursor(), cursor);
    IconParts c;
    ASSERT_TRUE(ReadIcon(cursor, c));
    EXPECT_EQ(c.width, 32);
    EXPECT_EQ(c.info.xHotspot, 16u);
    IconParts i;
    ASSERT_TRUE(ReadIcon(HandIcon(), i));
    EXPECT_EQ(i.width, 64);
    EXPECT_EQ(HandIcon(), HandIcon());
}

}  // namespace
