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

struct TypeCase {
    const char* name;
    Bytes file;
    RgbaImage expected;
};

// One valid file of each supported type and layout, and the pixels it holds.
std::vector<TypeCase> EveryType() {
    const RgbaImage img = RedOnBlue();
    return {
        {"png", PngOf(img), img},
        {"bmp 24-bit", BmpOf(img), Opaque(img)},
        {"tga", TgaOf(img, false), img},
        {"tga run-length", TgaOf(img, true), img},
        {"psd", PsdOf(img, false), Opaque(img)},
        {"psd run-length", PsdOf(img, true), Opaque(img)},
        {"gif", GifOf(img), Opaque(img)},
    };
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
    const Bytes jpg = JpegOf(RedOnBlue());
    for (size_t n = 3; n < jpg.size(); ++n) {
        const Decoded d = Decode(Bytes(jpg.begin(), jpg.begin() + std::ptrdiff_t(n)));
        EXPECT_FALSE(d.ok) << n;
        EXPECT_EQ(d.error, kTruncatedFile) << n;
    }
}

namespace {

// A 16-bit binary PNM (maximum value 65535) of w x h: the old decoder read
// past its buffer converting it to 8 bits.
Bytes Pnm16(const char* magic, int w, int h, int channels) {
    std::string header = std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n65535\n";
    Bytes file(header.begin(), header.end());
    for (int i = 0; i < w * h * channels; ++i) PutBe16(file, uint32_t(i * 997));
    return file;
}

// A run-length Radiance file cut inside its first scanline: the old decoder
// looped forever on it.
Bytes TruncatedHdr() {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8 +X 16\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), {2, 2, 0, 16, 0x82, 0x40});
    return file;
}

Bytes Cut(const Bytes& file, size_t n) { return Bytes(file.begin(), file.begin() + std::ptrdiff_t(n)); }

// A stored-deflate PNG whose one block has the reserved type 3.
Bytes PngWithBadDeflateBlock() {
    Bytes png = PngSignatureAndHeader(2, 2, 8, 0);
    PutChunk(png, "IDAT", {0x78, 0x01, 0x07, 0, 0, 0, 0});
    PutChunk(png, "IEND", {});
    return png;
}

// A valid JPEG whose frame header claims 10000 x 10000: its few kilobytes of
// scan data cannot hold that many blocks.
Bytes JpegClaiming10000Squared() {
    RgbaImage img{64, 64, Bytes(64 * 64 * 4)};
    std::mt19937 rng(8);
    for (uint8_t& b : img.pixels) b = uint8_t(rng());
    Bytes jpg = JpegOf(img);
    const size_t sof = FindMarker(jpg, 0xC0);
    for (size_t at : {sof + 5, sof + 7}) {
        jpg[at] = uint8_t(10000 >> 8);
        jpg[at + 1] = uint8_t(10000 & 255);
    }
    return jpg;
}

Bytes PsdHeaderOnly() { return Cut(PsdOf(RedOnBlue(), false), 26); }

}  // namespace

TEST(ImageDecode, HostileFilesEndInTheirMessage) {
    const RgbaImage img = RedOnBlue();
    const Bytes png = PngOf(img), tga = TgaOf(img, false), tgaRle = TgaOf(img, true), bmp = BmpOf(img);
    const Bytes psd = PsdOf(img, false), psdRle = PsdOf(img, true), gif = GifOf(img), jpg = JpegOf(img);
    const std::string plain = "P1\n2 2\n0 1\n1 0\n";
    struct Case {
        const char* what;
        Bytes file;
        std::string expected;
    };
    const Case cases[] = {
        // Types that are not decoded at all.
        {"16-bit PGM, header only", Cut(Pnm16("P5", 4, 4, 1), 21), kUnsupportedFormat},
        {"16-bit PPM, 200 x 143, valid", Pnm16("P6", 200, 143, 3), kUnsupportedFormat},
        {"ASCII PBM", Bytes(plain.begin(), plain.end()), kUnsupportedFormat},
        {"run-length HDR, truncated", TruncatedHdr(), kUnsupportedFormat},
        {"Softimage PIC", {0x53, 0x80, 0xF6, 0x34, 'P', 'I', 'C', 'T', 0, 0, 0, 0}, kUnsupportedFormat},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, kUnsupportedFormat},
        // Files that end before their pixel data does.
        {"TGA, header only", Cut(tga, 18), kTruncatedFile},
        {"TGA, truncated", Cut(tga, tga.size() - 1), kTruncatedFile},
        {"run-length TGA, header only", Cut(tgaRle, 18), kTruncatedFile},
        {"run-length TGA, truncated", Cut(tgaRle, tgaRle.size() - 3), kTruncatedFile},
        {"BMP, header only", Cut(bmp, 54), kTruncatedFile},
        {"BMP, truncated", Cut(bmp, bmp.size() - 4), kTruncatedFile},
        {"PSD, header only", PsdHeaderOnly(), kTruncatedFile},
        {"PSD, truncated", Cut(psd, psd.size() - 1), kTruncatedFile},
        {"run-length PSD, truncated", Cut(psdRle, psdRle.size() - 2), kTruncatedFile},
        {"GIF, header only", Cut(gif, 13 + 768), kTruncatedFile},
        {"GIF, truncated in its image data", Cut(gif, gif.size() - 5), kTruncatedFile},
        {"PNG, no IEND", Cut(png, png.size() - 12), kTruncatedFile},
        {"JPEG, no EOI", Cut(jpg, jpg.size() - 2), kTruncatedFile},
        {"JPEG, header only", Cut(jpg, FindMarker(jpg, 0xDA)), kTruncatedFile},
        {"JPEG of 4 KB claiming 10000 x 10000", JpegClaiming10000Squared(),
         "Decode failed: image data too short for its size"},
        // Messages that name their cause.
        {"PNG with a bad deflate block", PngWithBadDeflateBlock(), "Decode failed: corrupt PNG data"},
        {"PNG of 100000 x 100000", PngSignatureAndHeader(100000, 100000), "Image dimensions exceed supported limit"},
        {"RLE8 BMP", Bmp8Bit(4, 4, 1), "Unsupported image format: RLE8-compressed BMP"},
        {"CMYK PSD", PsdOf(img, false, 4), "Unsupported image format: PSD in CMYK colour mode (only RGB opens)"},
    };
    for (const Case& c : cases) {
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
