// Clipboard pictures as bytes: a CF_DIBV5 written by us reads back exactly,
// the DIB layouts other programs put there decode to their pixels, and a
// hostile header ends in a message, never in a read past the payload.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/clipboard_image.h"
#include "engine/image_formats.h"
#include "engine/image_io.h"
#include "engine/tests/image_file_fixtures.h"
#include "test_support/test_images.h"

namespace {

using fixtures::Bytes;
using fixtures::PutLe16;
using fixtures::PutLe32;

struct Decoded {
    bool ok = false;
    RgbaImage image;
    std::string error;
};

Decoded DecodeDib(const Bytes& payload) {
    Decoded d;
    Bytes exact(payload);  // exactly sized, so the address sanitizer sees any overread
    d.ok = DecodeClipboardDib(exact.data(), exact.size(), d.image, d.error);
    return d;
}

// A packed DIB: a header of headerSize bytes (V4/V5 fields after the first
// 40 left 0 unless masks are given), then extra (masks, palette), then rows.
struct DibSpec {
    uint32_t headerSize = 40;
    int32_t width = 0;
    int32_t height = 0;  // negative: top-down
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> headerMasks = {};  // R G B A inside a V4/V5 header
};

Bytes DibHeader(const DibSpec& s) {
    Bytes out;
    PutLe32(out, s.headerSize);
    PutLe32(out, uint32_t(s.width));
    PutLe32(out, uint32_t(s.height));
    PutLe16(out, 1);
    PutLe16(out, s.bits);
    PutLe32(out, s.compression);
    for (int i = 0; i < 3; ++i) PutLe32(out, 0);  // size of the image, pixels per metre
    PutLe32(out, s.coloursUsed);
    PutLe32(out, 0);
    for (uint32_t m : s.headerMasks) PutLe32(out, m);
    out.resize(s.headerSize, 0);
    return out;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Le32s(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t v : values) PutLe32(out, v);
    return out;
}

RgbaImage ImageOf(int32_t w, int32_t h, std::initializer_list<Rgba> pixels) {
    RgbaImage img{w, h, {}};
    for (const Rgba& p : pixels) img.pixels.insert(img.pixels.end(), {p.r, p.g, p.b, p.a});
    return img;
}

// w x h with every byte different from its neighbours, alpha running 0 to 255.
RgbaImage Pattern(int32_t w, int32_t h) {
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = uint8_t(i * 37 + i / 4 * 11 + 5);
    return img;
}

}  // namespace

TEST(ClipboardDib, V5RoundTripKeepsEveryByte) {
    RgbaImage transparentColour = SolidImage(3, 2, Rgba(200, 10, 40, 0));
    SetPixel(transparentColour, 1, 1, Rgba(1, 2, 3, 255));
    const std::vector<std::pair<const char*, RgbaImage>> cases = {
        {"red on blue", RedOnBlue()},
        {"1 x 1", SolidImage(1, 1, Rgba(9, 8, 7, 6))},
        {"odd width 7 x 4", Pattern(7, 4)},
        {"1 x 9", Pattern(1, 9)},
        {"alpha 0 with colour", transparentColour},
        {"opaque", SolidImage(5, 1, Rgba(0, 128, 255, 255))},
    };
    for (const auto& [name, img] : cases) {
        std::vector<uint8_t> dib;
        std::string error;
        ASSERT_TRUE(EncodeClipboardDib(img, dib, error)) << name << ": " << error;
        ASSERT_EQ(dib.size(), kDibV5HeaderSize + img.pixels.size()) << name;
        const Decoded d = DecodeDib(dib);
        ASSERT_TRUE(d.ok) << name << ": " << d.error;
        EXPECT_EQ(d.image.width, img.width) << name;
        EXPECT_EQ(d.image.height, img.height) << name;
        EXPECT_EQ(d.image.pixels, img.pixels) << name;
    }
}

TEST(ClipboardDib, V5HeaderIsWhatWindowsProgramsExpect) {
    const RgbaImage img = RedOnBlue();
    std::vector<uint8_t> dib;
    std::string error;
    ASSERT_TRUE(EncodeClipboardDib(img, dib, error));
    auto at = [&](size_t offset) {
        return uint32_t(dib[offset]) | uint32_t(dib[offset + 1]) << 8 | uint32_t(dib[offset + 2]) << 16 |
               uint32_t(dib[offset + 3]) << 24;
    };
    EXPECT_EQ(at(0), 124u);
    EXPECT_EQ(int32_t(at(4)), 5);
    EXPECT_EQ(int32_t(at(8)), 3);  // positive: bottom-up
    EXPECT_EQ(at(12) & 0xFFFF, 1u);
    EXPECT_EQ(at(12) >> 16, 32u);
    EXPECT_EQ(at(16), 3u);  // BI_BITFIELDS
    EXPECT_EQ(at(20), 5u * 3 * 4);
    EXPECT_EQ(at(40), 0x00FF0000u);
    EXPECT_EQ(at(44), 0x0000FF00u);
    EXPECT_EQ(at(48), 0x000000FFu);
    EXPECT_EQ(at(52), 0xFF000000u);
    EXPECT_EQ(at(56), 0x73524742u);  // LCS_sRGB
    // The first stored pixel is the bottom-left one, B G R A, straight alpha.
    const uint8_t* bottomLeft = img.pixels.data() + (2 * 5 + 0) * 4;
    const uint8_t stored[4] = {bottomLeft[2], bottomLeft[1], bottomLeft[0], bottomLeft[3]};
    EXPECT_EQ(std::memcmp(dib.data() + 124, stored, 4), 0);
}

TEST(ClipboardDib, EncodeRefusesAnInvalidImage) {
    std::vector<uint8_t> dib = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(EncodeClipboardDib(RgbaImage{2, 2, std::vector<uint8_t>(15)}, dib, error));
    EXPECT_EQ(error, "No image to copy");
    EXPECT_EQ(dib.size(), 3u);
}

TEST(ClipboardDib, HandMadeLayoutsDecodeToTheirPixels) {
    struct Case {
        const char* name;
        Bytes payload;
        RgbaImage expected;
    };
    const Rgba red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0), white(255, 255, 255);
    std::vector<Case> cases;
    // 24 bits, 3 x 2, bottom-up: each 9-byte row padded to 12; the stored first row is the bottom one.
    cases.push_back({"24-bit bottom-up padded",
                     Joined({DibHeader({40, 3, 2, 24}),
                             Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 0xEE, 0xEE, 0xEE,   // bottom: blue green red
                                   0, 0, 255, 255, 255, 255, 10, 20, 30, 0xEE, 0xEE, 0xEE}}),  // top: red white (30,20,10)
                     ImageOf(3, 2, {red, white, Rgba(30, 20, 10), blue, green, red})});
    // The last row's padding may be missing.
    cases.push_back({"24-bit last padding missing",
                     Joined({DibHeader({40, 1, 2, 24}), Bytes{1, 2, 3, 0, 4, 5, 6}}),
                     ImageOf(1, 2, {Rgba(6, 5, 4), Rgba(3, 2, 1)})});
    // 32-bit BI_RGB, top-down, fourth bytes all 0: opaque, as screenshot tools leave it.
    cases.push_back({"32-bit top-down zero alpha",
                     Joined({DibHeader({40, 2, -2, 32}), Bytes{0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0, 9, 8, 7, 0}}),
                     ImageOf(2, 2, {red, blue, green, Rgba(7, 8, 9)})});
    // 32-bit BI_RGB with fourth bytes set: they are alpha (Windows' own CF_DIB from a CF_DIBV5).
    cases.push_back({"32-bit BI_RGB with alpha",
                     Joined({DibHeader({40, 2, 1, 32}), Bytes{0, 0, 255, 0, 255, 0, 0, 128}}),
                     ImageOf(2, 1, {Rgba(255, 0, 0, 0), Rgba(0, 0, 255, 128)})});
    // BI_BITFIELDS after a 40-byte header: three masks follow it; no alpha mask, so opaque.
    cases.push_back({"32-bit bit fields after a 40-byte header",
                     Joined({DibHeader({40, 2, 1, 32, 3}), Le32s({0x000000FF, 0x0000FF00, 0x00FF0000}),
                             Bytes{10, 20, 30, 0, 40, 50, 60, 77}}),
                     ImageOf(2, 1, {Rgba(10, 20, 30), Rgba(40, 50, 60)})});
    // 16 bits, 5-6-5 bit fields: 0xF800 is full red, 0x07E0 full green, 0x001F full blue.
    cases.push_back({"16-bit 565",
                     Joined({DibHeader({40, 3, 1, 16, 3}), Le32s({0xF800, 0x07E0, 0x001F}),
                             Bytes{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0}}),
                     ImageOf(3, 1, {red, green, blue})});
    // 16 bits BI_RGB is 5-5-5: 0x7FFF is white, 0x4210 is grey 132 (16 of 31).
    cases.push_back({"16-bit 555",
                     Joined({DibHeader({40, 2, 1, 16}), Bytes{0xFF, 0x7F, 0x10, 0x42}}),
                     ImageOf(2, 1, {white, Rgba(132, 132, 132)})});
    // V5 with an alpha mask, masks in an unusual order (R in the low byte).
    cases.push_back({"V5 with alpha",
                     Joined({DibHeader({124, 2, -1, 32, 3, 0, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}}),
                             Bytes{1, 2, 3, 0, 4, 5, 6, 200}}),
                     ImageOf(2, 1, {Rgba(1, 2, 3, 0), Rgba(4, 5, 6, 200)})});
    // V4 whose alpha mask is 0: opaque, the fourth byte ignored.
    cases.push_back({"V4 without alpha mask",
                     Joined({DibHeader({108, 1, 1, 32, 3, 0, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}}),
                             Bytes{3, 2, 1, 0}}),
                     ImageOf(1, 1, {Rgba(1, 2, 3)})});
    // 8 bits with a palette of two used entries (B G R x), rows bottom-up padded to 4.
    cases.push_back({"8-bit palette",
                     Joined({DibHeader({40, 3, 2, 8, 0, 2}), Bytes{255, 0, 0, 0, 0, 0, 255, 0},
                             Bytes{0, 1, 0, 0, 1, 1, 0, 0}}),
                     ImageOf(3, 2, {red, red, blue, blue, red, blue})});
    // 4 bits: the high nibble is the left pixel; 16 entries when none are counted.
    {
        Bytes palette(16 * 4, 0);
        palette[3 * 4 + 1] = 255;  // entry 3: green
        palette[10 * 4 + 2] = 255;  // entry 10: red
        cases.push_back({"4-bit palette", Joined({DibHeader({40, 3, 1, 4}), palette, Bytes{0x3A, 0x30, 0, 0}}),
                         ImageOf(3, 1, {green, red, green})});
    }
    // 1 bit, top-down, 9 pixels wide: bits run from the most significant one.
    cases.push_back({"1-bit top-down",
                     Joined({DibHeader({40, 9, -1, 1}), Bytes{0, 0, 0, 0, 255, 255, 255, 0}, Bytes{0xA0, 0x80, 0, 0}}),
                     ImageOf(9, 1, {white, Rgba(0, 0, 0), white, Rgba(0, 0, 0), Rgba(0, 0, 0), Rgba(0, 0, 0),
                                    Rgba(0, 0, 0), Rgba(0, 0, 0), white})});
    for (const Case& c : cases) {
        const Decoded d = DecodeDib(c.payload);
        ASSERT_TRUE(d.ok) << c.name << ": " << d.error;
        EXPECT_EQ(d.image.width, c.expected.width) << c.name;
        EXPECT_EQ(d.image.height, c.expected.height) << c.name;
        EXPECT_EQ(d.image.pixels, c.expected.pixels) << c.name;
    }
}

TEST(ClipboardDib, HostileHeadersEndInTheirMessage) {
    const std::string truncated = kTruncatedFile;
    const std::string limit = kImageLimitExceeded;
    const std::string corrupt = "Cannot read image info: corrupt bitmap header";
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE(EncodeClipboardDib(RedOnBlue(), good, error));
    auto withField = [](Bytes dib, size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) dib[offset + i] = uint8_t(value >> (8 * i));
        return dib;
    };
    struct Case {
        const char* name;
        Bytes payload;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty", {}, truncated},
        {"three bytes", {40, 0, 0}, truncated},
        {"header cut short", fixtures::Cut(good, 100), truncated},
        {"pixels cut short", fixtures::Cut(good, good.size() - 1), truncated},
        {"only the header", fixtures::Cut(good, 124), truncated},
        {"zero width", withField(good, 4, 0), limit},
        {"negative width", withField(good, 4, uint32_t(-5)), limit},
        {"zero height", withField(good, 8, 0), limit},
        {"height INT32_MIN", withField(good, 8, uint32_t(INT32_MIN)), limit},
        {"width past the side limit", withField(good, 4, 32769), limit},
        {"100 MP and one row", withField(withField(good, 4, 32768), 8, 3052), limit},
        {"huge but within limits, no pixels", withField(withField(good, 4, 32768), 8, 3051), truncated},
        {"negative height too tall", withField(good, 8, uint32_t(-32769)), limit},
        {"header size 7", withField(good, 0, 7), corrupt},
        {"header size absurd", withField(good, 0, 0xFFFFFFF0), corrupt},
        {"64-byte header", withField(good, 0, 64), "Unsupported image format: bitmap with a 64-byte header"},
        {"RLE8", withField(good, 16, 1), "Unsupported image format: RLE8-compressed bitmap"},
        {"holding a PNG", withField(good, 16, 5), "Unsupported image format: bitmap holding a PNG"},
        {"compression 99", withField(good, 16, 99), corrupt},
        {"2 planes", withField(good, 12, 2 | 32 << 16), corrupt},
        {"7 bits", withField(good, 12, 1 | 7 << 16), corrupt},
        {"64 bits", withField(good, 12, 1 | 64 << 16), "Unsupported image format: 64-bit bitmap"},
        {"bit fields at 24 bits", withField(good, 12, 1 | 24 << 16), corrupt},
        {"split mask", withField(good, 40, 0x00F0F000), corrupt},
        {"16-bit mask past 16 bits", Joined({DibHeader({40, 1, 1, 16, 3}), Le32s({0x1F0000, 0x7E0, 0x1F}), Bytes(4)}),
         corrupt},
        {"masks missing after a 40-byte header", Joined({DibHeader({40, 1, 1, 32, 3}), Bytes(8)}), truncated},
        {"absurd colours used", withField(good, 32, 0x7FFFFFFF), truncated},
        {"palette past 256 entries", Joined({DibHeader({40, 1, 1, 8, 0, 257}), Bytes(257 * 4 + 4)}), corrupt},
        {"palette cut short", Joined({DibHeader({40, 1, 1, 8}), Bytes(255 * 4)}), truncated},
    };
    for (const Case& c : cases) {
        RgbaImage image = SolidImage(1, 1, Rgba(1, 2, 3));
        Decoded d;
        Bytes exact(c.payload);
        d.ok = DecodeClipboardDib(exact.data(), exact.size(), image, d.error);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_EQ(d.error, c.message) << c.name;
        EXPECT_EQ(image.width, 1) << c.name << ": the image keeps its value";
    }
    RgbaImage image;
    EXPECT_FALSE(DecodeClipboardDib(nullptr, 124, image, error));
    EXPECT_EQ(error, truncated);
}

TEST(ClipboardDib, EveryTruncationOfEveryLayoutFailsCleanly) {
    std::vector<uint8_t> v5;
    std::string error;
    ASSERT_TRUE(EncodeClipboardDib(Pattern(3, 3), v5, error));
    const std::vector<Bytes> payloads = {
        v5,
        Joined({DibHeader({40, 3, 2, 8, 0, 2}), Bytes(8), Bytes(8)}),
        Joined({DibHeader({40, 2, 1, 32, 3}), Le32s({0xFF, 0xFF00, 0xFF0000}), Bytes(8)}),
    };
    for (const Bytes& payload : payloads) {
        for (size_t n = 0; n < payload.size(); ++n) {
            const Decoded d = DecodeDib(fixtures::Cut(payload, n));
            // The last row's padding may be missing; anything shorter is truncated.
            if (!d.ok) {
                EXPECT_EQ(d.error, kTruncatedFile) << n;
            }
        }
    }
}

TEST(ClipboardPng, RoundTripsThroughTheFileDecoder) {
    const RgbaImage img = RedOnBlue();
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodeClipboardPng(img, png, error)) << error;
    RgbaImage back;
    ASSERT_TRUE(DecodeClipboardPng(png.data(), png.size(), back, error)) << error;
    EXPECT_EQ(back.pixels, img.pixels);
    // A cut PNG is refused by the same structure checks as a file.
    const Bytes cut = fixtures::Cut(png, png.size() - 12);
    EXPECT_FALSE(DecodeClipboardPng(cut.data(), cut.size(), back, error));
    EXPECT_EQ(error, kTruncatedFile);
    EXPECT_FALSE(EncodeClipboardPng(RgbaImage{}, png, error));
    EXPECT_EQ(error, "No image to copy");
}

TEST(ClipboardDib, ABmpFileWithoutItsFileHeaderDecodesAsTheFileDoes) {
    // CF_DIB is a BMP file less its 14-byte file header.
    for (const Bytes& bmp : {fixtures::BmpOf(RedOnBlue()), fixtures::Bmp8Bit(7, 3)}) {
        RgbaImage file;
        std::string error;
        ASSERT_TRUE(DecodeImageBytes(bmp.data(), bmp.size(), file, error)) << error;
        const Decoded d = DecodeDib(Bytes(bmp.begin() + 14, bmp.end()));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.image.width, file.width);
        EXPECT_EQ(d.image.height, file.height);
        EXPECT_EQ(d.image.pixels, file.pixels);
    }
}
