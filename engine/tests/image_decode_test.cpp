// The decoder path against hostile and broken files: every supported type
// decodes exactly, no part of a file decodes as if it were whole, each
// reproducer of a past fault ends in its message, and what a file says about
// its orientation and colours is read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/utf8.h"
#include "engine/image_formats.h"
#include "engine/image_io.h"
#include "engine/stb_decode.h"
#include "engine/tests/image_file_fixtures.h"

namespace {

using namespace fixtures;
namespace fs = std::filesystem;

struct Decoded {
    bool ok = false;
    RgbaImage image;
    std::string error;
    ColourDescription colour;
};

Decoded Decode(const Bytes& file) {
    Decoded d;
    Bytes exact(file);  // exactly sized, so the address sanitizer sees any overread
    d.ok = DecodeImageBytes(exact.data(), exact.size(), d.image, d.error, &d.colour);
    return d;
}

std::string Pixel(const RgbaImage& img, int x, int y) {
    const uint8_t* p = img.pixels.data() + (size_t(y) * size_t(img.width) + size_t(x)) * 4;
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

}  // namespace

TEST(ImageDecode, EverySupportedTypeDecodesToItsPixels) {
    for (const TypeCase& c : EveryType()) {
        const Decoded d = Decode(c.file);
        ASSERT_TRUE(d.ok) << c.name << ": " << d.error;
        EXPECT_EQ(d.image.width, 5) << c.name;
        EXPECT_EQ(d.image.height, 3) << c.name;
        EXPECT_EQ(d.image.pixels, c.expected.pixels) << c.name;
    }
    // 8-bit palette BMP: index (x + y) % 4 of a four-colour table, bottom row first.
    const Decoded bmp = Decode(Bmp8Bit(7, 2));
    ASSERT_TRUE(bmp.ok) << bmp.error;
    EXPECT_EQ(Pixel(bmp.image, 0, 1), "0,0,255,255");     // stored row 0, index 0
    EXPECT_EQ(Pixel(bmp.image, 1, 0), "80,160,95,255");   // stored row 1, index 2
    // JPEG is lossy: the red corner stays red.
    const Decoded jpg = Decode(JpegOf(RedOnBlue()));
    ASSERT_TRUE(jpg.ok) << jpg.error;
    EXPECT_GT(jpg.image.pixels[(2 * 5 + 4) * 4], 150);
}

TEST(ImageDecode, APsdWithAlphaHasItsBlendOverWhiteUndone) {
    // Four channels: the composite is stored blended over white. A colour
    // darker than that blend allows (found by fuzzing: the decoder we link
    // converted the negative value to a byte, which is undefined) becomes 0.
    RgbaImage img{3, 1, {255, 128, 0, 255, /**/ 191, 255, 0, 128, /**/ 0, 10, 200, 64}};
    for (uint32_t depth : {8u, 16u}) {
        for (bool runLength : {false, true}) {
            const Decoded d = Decode(PsdOf(img, runLength, 3, 4, depth));
            ASSERT_TRUE(d.ok) << d.error;
            EXPECT_EQ(Pixel(d.image, 0, 0), "255,128,0,255");   // opaque: as stored
            EXPECT_EQ(Pixel(d.image, 1, 0), "127,255,0,128");   // 191 is 127.5 blended halfway to white
            EXPECT_EQ(Pixel(d.image, 2, 0), "0,0,35,64");       // green 10 is darker than a blend allows
        }
    }
}

TEST(ImageDecode, NoShortenedFileDecodesAsAWholeOne) {
    // Every prefix either decodes to the very same pixels (only padding after
    // the last row is gone) or is refused as truncated; a few bytes too short
    // to name their type are simply not an image.
    for (TypeCase& c : EveryType()) {
        c.expected = Decode(c.file).image;
        for (size_t n = 1; n < c.file.size(); ++n) {
            const Decoded d = Decode(Bytes(c.file.begin(), c.file.begin() + std::ptrdiff_t(n)));
            if (d.ok) {
                EXPECT_EQ(d.image.pixels, c.expected.pixels) << c.name << " cut to " << n;
            } else if (d.error != kTruncatedFile) {
                EXPECT_TRUE(n < 18 && d.error == kUnsupportedFormat) << c.name << " cut to " << n << ": " << d.error;
            }
        }
    }
    // A JPEG cut anywhere is refused; each damaged restart marker of a
    // progressive one too (its intervals no longer end where they should).
    for (const Bytes& jpg : {JpegOf(RedOnBlue()), ProgressiveJpegWithRestarts()}) {
        ASSERT_TRUE(Decode(jpg).ok);
        for (size_t n = 3; n < jpg.size(); ++n) {
            const Decoded d = Decode(Bytes(jpg.begin(), jpg.begin() + std::ptrdiff_t(n)));
            EXPECT_FALSE(d.ok) << n;
            EXPECT_EQ(d.error, kTruncatedFile) << n;
        }
    }
    const Bytes progressive = ProgressiveJpegWithRestarts();
    int restarts = 0;
    for (size_t i = 0; i + 1 < progressive.size(); ++i) {
        if (progressive[i] != 0xFF || progressive[i + 1] < 0xD0 || progressive[i + 1] > 0xD7) continue;
        ++restarts;
        Bytes damaged = progressive;
        damaged[i + 1] = 0x00;  // a stuffed data byte instead of the marker
        const Decoded d = Decode(damaged);
        EXPECT_FALSE(d.ok) << i;
    }
    EXPECT_GT(restarts, 3);
}

TEST(ImageDecode, HostileFilesEndInTheirMessage) {
    const Bytes jpg = JpegOf(RedOnBlue());
    for (const HostileCase& c : HostileFiles()) {
        // A failing JPEG first: its reason must not show up in a later message.
        Decode(Cut(jpg, 200));
        const Decoded d = Decode(c.file);
        EXPECT_FALSE(d.ok) << c.what;
        EXPECT_EQ(d.error, c.expected) << c.what;
    }
}

TEST(ImageDecode, TheDecodersMemoryStartsZeroed) {
    // A block handed back and asked for again holds no trace of its last use,
    // and a grown block keeps its start and is zero beyond it.
    for (int round = 0; round < 2; ++round) {
        auto* block = static_cast<uint8_t*>(StbAllocate(4096));
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 4096; ++i) EXPECT_EQ(block[i], 0) << i;
        std::memset(block, 0xAB, 4096);
        auto* grown = static_cast<uint8_t*>(StbReallocate(block, 9000));
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(grown[4095], 0xAB);
        EXPECT_EQ(grown[4096], 0);
        EXPECT_EQ(grown[8999], 0);
        StbRelease(grown);
    }
}

namespace {

// Six 8 x 8 blocks in three columns and two rows, as the photo should appear:
//   A B C
//   D E F
const uint8_t kBlockColours[6][3] = {{220, 30, 30}, {30, 200, 40}, {40, 60, 220},
                                     {230, 220, 40}, {200, 40, 210}, {40, 210, 210}};

RgbaImage BlockImage(const std::vector<std::string>& rows) {
    const int w = int(rows[0].size()) * 8, h = int(rows.size()) * 8;
    RgbaImage img{w, h, Bytes(size_t(w) * size_t(h) * 4)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = kBlockColours[rows[size_t(y / 8)][size_t(x / 8)] - 'A'];
            uint8_t* p = img.pixels.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    }
    return img;
}

}  // namespace

TEST(ImageDecode, JpegOrientationTurnsThePhotoUpright) {
    // How a camera stores the photo for each orientation tag, so that turning
    // it as the tag says shows A B C over D E F.
    const std::vector<std::string> stored[9] = {
        {},
        {"ABC", "DEF"},      // 1: as stored
        {"CBA", "FED"},      // 2: mirrored left to right
        {"FED", "CBA"},      // 3: upside down
        {"DEF", "ABC"},      // 4: mirrored top to bottom
        {"AD", "BE", "CF"},  // 5: transposed
        {"CF", "BE", "AD"},  // 6: to be turned a quarter clockwise
        {"FC", "EB", "DA"},  // 7: transverse
        {"DA", "EB", "FC"},  // 8: to be turned a quarter anticlockwise
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const Bytes jpg = WithSegmentAfterStart(JpegOf(BlockImage(stored[orientation]), 100), 0xE1,
                                                ExifOrientation(uint16_t(orientation), orientation % 2 == 0));
        const Decoded d = Decode(jpg);
        ASSERT_TRUE(d.ok) << orientation << ": " << d.error;
        ASSERT_EQ(d.image.width, 24) << orientation;
        ASSERT_EQ(d.image.height, 16) << orientation;
        for (int block = 0; block < 6; ++block) {
            const int x = (block % 3) * 8 + 4, y = (block / 3) * 8 + 4;
            const uint8_t* p = d.image.pixels.data() + (size_t(y) * 24 + size_t(x)) * 4;
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(p[ch], kBlockColours[block][ch], 12) << "orientation " << orientation << " block " << block;
        }
    }
    // An orientation out of range is ignored.
    const Decoded odd = Decode(WithSegmentAfterStart(JpegOf(BlockImage({"ABC", "DEF"}), 100), 0xE1, ExifOrientation(9, false)));
    ASSERT_TRUE(odd.ok);
    EXPECT_EQ(odd.image.width, 24);
}

TEST(ImageDecode, EveryOrientationMovesEachPixelExactlyOnLargeOddImages) {
    // The same stored scan under every tag: the decoded pixels must be the
    // upright decode's, moved by the plain rule, also where the threads
    // split the rows (the image is large enough to be split).
    std::mt19937 rng(17);
    for (auto [w, h] : {std::pair{301, 203}, std::pair{64, 397}}) {
        RgbaImage img{w, h, Bytes(size_t(w) * size_t(h) * 4)};
        for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = i % 4 == 3 ? 255 : uint8_t(rng());
        const Bytes plain = JpegOf(img, 95);
        const Decoded stored = Decode(plain);
        ASSERT_TRUE(stored.ok) << stored.error;
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const Decoded d = Decode(WithSegmentAfterStart(plain, 0xE1, ExifOrientation(uint16_t(orientation), false)));
            ASSERT_TRUE(d.ok) << orientation << ": " << d.error;
            const bool swapped = orientation >= 5;
            ASSERT_EQ(d.image.width, swapped ? h : w) << orientation;
            ASSERT_EQ(d.image.height, swapped ? w : h) << orientation;
            for (int y = 0; y < d.image.height; ++y)
                for (int x = 0; x < d.image.width; ++x) {
                    int sx = x, sy = y;
                    switch (orientation) {
                    case 2: sx = w - 1 - x; break;
                    case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                    case 4: sy = h - 1 - y; break;
                    case 5: sx = y; sy = x; break;
                    case 6: sx = y; sy = h - 1 - x; break;
                    case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                    default: sx = w - 1 - y; sy = x; break;
                    }
                    ASSERT_EQ(Pixel(d.image, x, y), Pixel(stored.image, sx, sy))
                        << w << "x" << h << " orientation " << orientation << " at " << x << "," << y;
                }
        }
    }
}

TEST(ImageDecode, TheColourDescriptionIsReadFieldByField) {
    const RgbaImage img = RedOnBlue();
    const Bytes profile = IccProfile(300);
    // JPEG: the profile in two APP2 segments, the second one first in the file.
    auto part = [&](uint8_t sequence, size_t from, size_t to) {
        Bytes body = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, sequence, 2};
        body.insert(body.end(), profile.begin() + std::ptrdiff_t(from), profile.begin() + std::ptrdiff_t(to));
        return body;
    };
    const Bytes jpg = WithSegmentAfterStart(WithSegmentAfterStart(JpegOf(img), 0xE2, part(1, 0, 120)), 0xE2,
                                            part(2, 120, 300));
    Decoded d = Decode(jpg);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.colour.iccProfile, profile);
    EXPECT_EQ(d.colour.iccName, "");
    EXPECT_EQ(d.colour.srgbIntent, -1);
    EXPECT_EQ(d.colour.gamma, 0u);
    EXPECT_FALSE(d.colour.hasChromaticities);

    // PNG: iCCP, gAMA and cHRM.
    Bytes iccp = {'D', 'i', 's', 'p', 'l', 'a', 'y', ' ', 'P', '3', 0, 0};
    const Bytes packed = Deflate(profile);
    iccp.insert(iccp.end(), packed.begin(), packed.end());
    Bytes gama, chrm;
    PutBe32(gama, 45455);
    const uint32_t chromaticities[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    for (uint32_t v : chromaticities) PutBe32(chrm, v);
    d = Decode(PngOf(img, {{"iCCP", iccp}, {"gAMA", gama}, {"cHRM", chrm}}));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.colour.iccProfile, profile);
    EXPECT_EQ(d.colour.iccName, "Display P3");
    EXPECT_EQ(d.colour.srgbIntent, -1);
    EXPECT_EQ(d.colour.gamma, 45455u);
    EXPECT_TRUE(d.colour.hasChromaticities);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d.colour.chromaticities[size_t(i)], chromaticities[i]) << i;

    // PNG: sRGB with its intent.
    d = Decode(PngOf(img, {{"sRGB", {2}}}));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.colour.srgbIntent, 2);
    EXPECT_TRUE(d.colour.iccProfile.empty());
    EXPECT_EQ(d.colour.gamma, 0u);

    // Malformed descriptions are left out; the image still opens.
    Bytes badIccp = iccp;
    badIccp.resize(badIccp.size() - 6);  // the zlib stream cut short
    Bytes wrongSize = profile;
    wrongSize[3] ^= 1;  // the profile's own size disagrees with its length
    Bytes iccpWrongSize = {'x', 0, 0};
    const Bytes packedWrong = Deflate(wrongSize);
    iccpWrongSize.insert(iccpWrongSize.end(), packedWrong.begin(), packedWrong.end());
    const Bytes malformed[] = {
        PngOf(img, {{"iCCP", badIccp}, {"sRGB", {7}}, {"gAMA", {0, 0, 0, 0}}, {"cHRM", {1, 2, 3}}}),
        PngOf(img, {{"iCCP", iccpWrongSize}}),
        WithSegmentAfterStart(JpegOf(img), 0xE2, part(1, 0, 120)),  // one part of two
    };
    for (const Bytes& file : malformed) {
        d = Decode(file);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_TRUE(d.colour.Empty());
    }
    // Colour chunks after the image data do not count.
    Bytes late = PngOf(img);
    Bytes tail;
    PutChunk(tail, "sRGB", {1});
    late.insert(late.end() - 12, tail.begin(), tail.end());
    d = Decode(late);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.colour.srgbIntent, -1);
}

namespace {

std::wstring TempPath(const std::string& name) {
    const fs::path p = fs::temp_directory_path() / ("quillfen-decode-" + std::to_string(std::random_device{}()) + name);
#ifdef _WIN32
    return p.wstring();
#else
    return Utf8ToWidePath(p.string());
#endif
}

fs::path Native(const std::wstring& path) {
#ifdef _WIN32
    return fs::path(path);
#else
    return fs::path(WideToUtf8Path(path));
#endif
}

}  // namespace

TEST(ImageLoad, BothFormsGiveTheSamePixelsOnlyTheDocumentKeepsACopy) {
    const std::wstring path = TempPath("both.png");
    const Bytes png = PngOf(RedOnBlue(), {{"gAMA", {0, 0, 0xB1, 0x8F}}});
    std::ofstream(Native(path), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    RgbaImage window, cli;
    std::vector<uint8_t> source;
    std::string error;
    ColourDescription colour;
    ASSERT_TRUE(LoadImageFile(path, window, source, error)) << error;
    ASSERT_TRUE(LoadImageFile(path, cli, error, &colour)) << error;
    EXPECT_EQ(window.pixels, RedOnBlue().pixels);
    EXPECT_EQ(source, window.pixels);
    EXPECT_EQ(cli.pixels, window.pixels);
    EXPECT_EQ(colour.gamma, 45455u);
    fs::remove(Native(path));
}

#ifndef _WIN32
TEST(ImageLoad, FifosAndDevicesAreRefusedWithoutBlocking) {
    const std::wstring fifo = TempPath("pipe.png");
    ASSERT_EQ(mkfifo(WideToUtf8Path(fifo).c_str(), 0600), 0);
    for (const std::wstring& path : {fifo, std::wstring(L"/dev/zero"), std::wstring(L"/dev/null")}) {
        RgbaImage image{1, 1, {1, 2, 3, 4}};
        std::string error;
        EXPECT_FALSE(LoadImageFile(path, image, error)) << WideToUtf8Path(path);
        EXPECT_EQ(error, "Not a regular file") << WideToUtf8Path(path);
        EXPECT_EQ(image.pixels, (Bytes{1, 2, 3, 4}));
    }
    fs::remove(Native(fifo));
}
#endif
