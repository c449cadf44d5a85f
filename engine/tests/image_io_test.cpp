/*
 * Checks that images load, save and fail as promised: pixels survive a round trip, refused input
 * gives a fixed message, and a failed save leaves the folder as it was. The helpers build PNG,
 * JPEG, BMP, TGA and PSD bytes in memory, either by hand for exact control of the header or
 * through stb_image_write. Load tests pass those bytes to DecodeImageBytes, or write them to a
 * temporary folder for LoadImageFile, with a small pre-filled document as output so that a failed
 * load which changed it shows. Save tests compare the file on disk with an in-memory encoding and
 * list the folder to find leftovers. Tests that need POSIX permissions, signals or resource limits
 * are left out on Windows. The last test covers the removal mask, which works on pixels alone.
 */
#include <gtest/gtest.h>

// The fixtures of other formats come from stb_image_write, compiled here: the
// engine itself no longer links it.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "base/utf8.h"
#include "engine/image_io.h"
#include "engine/png_writer.h"
#include "test_support/temp_folder.h"
#include "test_support/test_images.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// --- Hand-built PNG files: exact control over depth, colour type and header.

uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    // Inverting on entry and again on return gives the standard PNG CRC, and lets a caller
    // continue a checksum by passing the previous result as crc.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // The subtraction makes a mask from the low bit: 0 - 1 is all ones, so the polynomial is
        // applied, and 0 - 0 is zero, so the step is a plain shift.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG and PSD store integers with the high byte first, so this serves both: 5 becomes 00 00 00 05.
void PutBe32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length field counts the data alone, while the CRC covers the type and the data. That is why
// both are first joined in body. The type must have at least four characters, since exactly four
// are copied.
void PutChunk(Bytes& png, const char* type, const Bytes& data) {
    PutBe32(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, Crc32(body.data(), body.size()));
}

// Stops after IHDR, which makes a file whose size can be judged but which has no pixels to decode.
// PngFromRows appends the remaining chunks to it.
Bytes PngHeaderOnly(uint32_t w, uint32_t h, uint8_t depth = 8, uint8_t colourType = 6) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBe32(ihdr, w);
    PutBe32(ihdr, h);
    // After depth and colour type come the compression, filter and interlace methods. Zero in the
    // last one means the rows are stored in plain order, as PngFromRows writes them.
    ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
    PutChunk(png, "IHDR", ihdr);
    return png;
}

// Rows are given unfiltered; they are stored with filter 0 in a stored (uncompressed) deflate stream.
Bytes PngFromRows(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType, const Bytes& rows) {
    Bytes png = PngHeaderOnly(w, h, depth, colourType);
    // The row length comes from the data, so h must not be zero and rows must hold h equal rows.
    // For 3 x 2 pixels of 16-bit RGB, 36 bytes give 18 per row.
    size_t rowBytes = rows.size() / h;
    Bytes raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rows.begin() + std::ptrdiff_t(y * rowBytes), rows.begin() + std::ptrdiff_t((y + 1) * rowBytes));
    }
    // Two bytes of zlib header, then one final stored block: its length in 16 bits, low byte
    // first, followed by the complement of that length. The filter bytes count too, so 2 x 2 grey
    // gives 6 bytes and the fields 06 00 F9 FF. Raw data above 65535 bytes does not fit this
    // single block.
    Bytes z = {0x78, 0x01, 0x01, uint8_t(raw.size()), uint8_t(raw.size() >> 8), uint8_t(~raw.size()),
               uint8_t(~raw.size() >> 8)};
    z.insert(z.end(), raw.begin(), raw.end());
    // The Adler-32 checksum that ends a zlib stream. It is taken over the uncompressed bytes,
    // filter bytes included, and stored high byte first.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(z, (b << 16) | a);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    return png;
}

// --- Other formats, from stb_image_write and by hand.

void Append(void* context, void* data, int size) {
    // The encoder may hand over its output in several pieces, so this adds to the buffer and must
    // not replace what is there.
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Expects a valid RGBA image. A format name that is not listed gives an empty result, which the
// corruption test checks for before it uses the bytes.
Bytes EncodeWith(const char* format, const RgbaImage& img) {
    Bytes out;
    std::string f = format;
    if (f == "jpg") stbi_write_jpg_to_func(Append, &out, img.width, img.height, 4, img.pixels.data(), 90);
    if (f == "bmp") stbi_write_bmp_to_func(Append, &out, img.width, img.height, 4, img.pixels.data());
    if (f == "tga") stbi_write_tga_to_func(Append, &out, img.width, img.height, 4, img.pixels.data());
    if (f == "png") stbi_write_png_to_func(Append, &out, img.width, img.height, 4, img.pixels.data(), img.width * 4);
    if (f == "psd") {
        // Raw 8-bit RGB PSD: header, three empty sections, then one plane per
        // channel. (With an alpha plane the decoder removes a white matte.)
        out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
        PutBe32(out, uint32_t(img.height));
        PutBe32(out, uint32_t(img.width));
        // Two 16-bit fields: 8 bits per channel and colour mode 3, which is RGB.
        out.insert(out.end(), {0, 8, 0, 3});
        for (int i = 0; i < 3; ++i) PutBe32(out, 0);
        // Compression method 0: the planes that follow are raw bytes.
        out.insert(out.end(), {0, 0});
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < img.pixels.size(); i += 4) out.push_back(img.pixels[i + size_t(c)]);
    }
    return out;
}

// Gives the 54 bytes of headers for a 24-bit BMP without pixel data: 14 for the file header and 40
// for the info header. The size limits can thus be tested without allocating an image.
Bytes BmpHeader(int32_t w, int32_t h) {
    Bytes bmp = {'B', 'M'};
    auto le32 = [&](uint32_t v) { for (int s = 0; s < 32; s += 8) bmp.push_back(uint8_t(v >> s)); };
    le32(0);
    le32(0);
    // The offset of the pixel data, 14 + 40, followed by the size of the info header itself.
    le32(54);
    le32(40);
    le32(uint32_t(w));
    le32(uint32_t(h));
    bmp.insert(bmp.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i) le32(0);
    return bmp;
}

// --- Files.

void WriteFile(const std::wstring& path, const Bytes& bytes) {
    // Binary mode matters on Windows, where text mode would turn each 0x0A byte into two bytes and
    // damage the image. An existing file is truncated.
    std::ofstream out(FsPath(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as empty, so a comparison with non-empty expected bytes also
// fails when the file is missing.
Bytes ReadFile(const std::wstring& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// These must match in full. Messages that carry a varying reason are matched by prefix in
// IsKnownLoadFailure.
const std::set<std::string> kLoadMessages = {
    "Cannot open file", "Not a regular file", "Empty file", "File too large", "Unsupported image format",
    "Image dimensions exceed supported limit", "Out of memory"};

// Messages ending in ": " are prefixes that a reason must follow.
void ExpectMessage(const std::string& error, const std::string& expected) {
    if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, ": ") == 0) {
        // rfind with position 0 can match at the start only, so this is a test for the prefix.
        EXPECT_EQ(error.rfind(expected, 0), 0u) << "got \"" << error << "\", wanted \"" << expected << "...\"";
        EXPECT_GT(error.size(), expected.size()) << "no reason after \"" << expected << "\"";
    } else {
        EXPECT_EQ(error, expected);
    }
}

// For corrupted input the exact reason cannot be foretold, so any listed message will do. A bare
// prefix with no reason after it is rejected.
bool IsKnownLoadFailure(const std::string& error) {
    for (const char* prefix : {"Decode failed: ", "Cannot read image info: ", "Unsupported image format: "}) {
        if (error.rfind(prefix, 0) == 0 && error.size() > std::strlen(prefix)) return true;
    }
    return kLoadMessages.count(error) > 0;
}

// A document already open, which a failed load must leave as it was.
struct Outputs {
    // The image is valid and its pixels differ from source, so clearing, overwriting or mixing up
    // either of them is noticed.
    RgbaImage image{1, 1, {1, 2, 3, 4}};
    Bytes source{5, 6, 7, 8};
    std::string error;
    // Leaves error out, because a failed load is expected to set it.
    bool Untouched() const {
        return image.width == 1 && image.height == 1 && image.pixels == Bytes{1, 2, 3, 4} && source == Bytes{5, 6, 7, 8};
    }
};

}  // namespace

TEST(ImageLoad, RoundTripKeepsEveryByteIncludingColourUnderZeroAlpha) {
    TempFolder dir;
    const RgbaImage original = RedOnBlue();
    const std::wstring path = dir.Wide(L"round trip.png");
    std::string error;
    ASSERT_TRUE(SavePng(path, original, error)) << error;
    Outputs out;
    ASSERT_TRUE(LoadImageFile(path, out.image, out.source, out.error)) << out.error;
    EXPECT_EQ(out.image.width, 5);
    EXPECT_EQ(out.image.height, 3);
    EXPECT_EQ(out.image.pixels, original.pixels);
    // A fresh load must give source the same pixels as the image.
    EXPECT_EQ(out.source, out.image.pixels);
    // Listing the whole folder also proves that saving left no temporary file beside the result.
    EXPECT_EQ(dir.Names(), std::set<std::string>{"round trip.png"});

    // EncodePng gives the very bytes SavePng writes.
    Bytes png;
    ASSERT_TRUE(EncodePng(original, png, error));
    EXPECT_EQ(png, ReadFile(path));
}

TEST(ImageLoad, UnicodePathsOpenAndSave) {
    TempFolder dir;
    const std::wstring folder = dir.Wide(L"\u753b\u50cf\u30d5\u30a9\u30eb\u30c0");  // 画像フォルダ
    fs::create_directories(FsPath(folder));
    // The last character lies beyond 16 bits. It takes two wchar_t units on Windows and one where
    // wchar_t has 32 bits, so the path conversion has to handle both.
    const std::wstring path = folder + L"/\u30c6\u30b9\u30c8 \u00e9\U0001F600.png";  // テスト é😀
    std::string error;
    ASSERT_TRUE(SavePng(path, RedOnBlue(), error)) << error;
    EXPECT_TRUE(fs::exists(FsPath(path)));
    Outputs out;
    ASSERT_TRUE(LoadImageFile(path, out.image, out.source, out.error)) << out.error;
    EXPECT_EQ(out.image.pixels, RedOnBlue().pixels);
}

TEST(ImageLoad, DecodesDepthsAndChannelCountsToEightBitRgba) {
    // 3 x 2, 16-bit RGB: the high byte of each sample survives.
    Bytes rows16;
    for (int i = 0; i < 6; ++i) {
        // The three channels run over different values, 200 to 205, 0 to 50 and 250 down to 245,
        // so swapped channels or pixels would show.
        uint8_t hi[3] = {uint8_t(200 + i), uint8_t(10 * i), uint8_t(250 - i)};
        // Both bytes of a sample are equal: 200 is stored as C8 C8, which is 51400 or 200 * 257.
        // Taking the high byte and scaling with rounding both give 200, so the test does not
        // depend on the method.
        for (uint8_t h : hi) rows16.insert(rows16.end(), {h, uint8_t(h)});  // value h * 257 -> h
    }
    Bytes png16 = PngFromRows(3, 2, 16, 2, rows16);
    Outputs out;
    ASSERT_TRUE(DecodeImageBytes(png16.data(), png16.size(), out.image, out.source, out.error)) << out.error;
    // 3 x 2 pixels of 4 bytes. This has to stop the test on failure, because the loop below
    // indexes the vector.
    ASSERT_EQ(out.image.pixels.size(), 24u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out.image.pixels[size_t(i) * 4], 200 + i);
        EXPECT_EQ(out.image.pixels[size_t(i) * 4 + 1], 10 * i);
        EXPECT_EQ(out.image.pixels[size_t(i) * 4 + 2], 250 - i);
        EXPECT_EQ(out.image.pixels[size_t(i) * 4 + 3], 255);
    }

    // 8-bit grey: R = G = B, opaque.
    Bytes grey = PngFromRows(2, 2, 8, 0, {0, 77, 128, 255});
    Outputs g;
    ASSERT_TRUE(DecodeImageBytes(grey.data(), grey.size(), g.image, g.source, g.error)) << g.error;
    EXPECT_EQ(g.image.pixels, (Bytes{0, 0, 0, 255, 77, 77, 77, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
    EXPECT_EQ(g.source, g.image.pixels);

    // Other containers keep the layout: row 0 is the top row, red stays red.
    for (const char* format : {"bmp", "tga", "psd"}) {
        Bytes file = EncodeWith(format, RedOnBlue());
        Outputs o;
        ASSERT_TRUE(DecodeImageBytes(file.data(), file.size(), o.image, o.source, o.error)) << format << ": " << o.error;
        EXPECT_EQ(o.image.width, 5) << format;
        EXPECT_EQ(o.image.height, 3) << format;
        RgbaImage expected = RedOnBlue();
        if (std::string(format) == "psd") {
            // EncodeWith writes the PSD without an alpha plane, so the decoded image must be
            // opaque whatever alpha the source had.
            for (size_t i = 3; i < expected.pixels.size(); i += 4) expected.pixels[i] = 255;
        }
        EXPECT_EQ(o.image.pixels, expected.pixels) << format;
    }
    Bytes jpg = EncodeWith("jpg", RedOnBlue());
    Outputs j;
    ASSERT_TRUE(DecodeImageBytes(jpg.data(), jpg.size(), j.image, j.source, j.error)) << j.error;
    EXPECT_EQ(j.image.width, 5);
    EXPECT_EQ(j.image.pixels[3], 255);
    // JPEG is lossy, so exact colours cannot be compared. Row 2, column 4 of the 5 x 3 image
    // starts at byte 56, and its red value need only be clearly high.
    EXPECT_GT(j.image.pixels[(2 * 5 + 4) * 4], 150);  // red corner at bottom right
}

TEST(ImageLoad, SizeLimitsAreCheckedFromTheHeaderBeforeDecoding) {
    // Headers alone: nothing to decode, so a "Decode failed" means the limits let it through.
    struct Case { Bytes file; const char* expected; };
    // The cases sit on both sides of each limit: a side of 32768 passes and 32769 does not, and
    // one row fewer brings 32768 x 3052 under the limit on pixels. The two BMP cases show that the
    // rule is not tied to PNG.
    const Case cases[] = {
        {PngHeaderOnly(32768, 3052), "Image dimensions exceed supported limit"},  // 100,007,936 pixels
        {PngHeaderOnly(32769, 1), "Image dimensions exceed supported limit"},
        {PngHeaderOnly(1, 32769), "Image dimensions exceed supported limit"},
        {BmpHeader(32769, 1), "Image dimensions exceed supported limit"},
        {BmpHeader(4, 40000), "Image dimensions exceed supported limit"},
        {PngHeaderOnly(32768, 3051), "Decode failed: truncated file"},           // 99,975,168 pixels: allowed
        {PngHeaderOnly(32768, 1), "Decode failed: truncated file"},
    };
    for (const Case& c : cases) {
        Outputs out;
        EXPECT_FALSE(DecodeImageBytes(c.file.data(), c.file.size(), out.image, out.source, out.error));
        ExpectMessage(out.error, c.expected);
        EXPECT_TRUE(out.Untouched());
    }
}

TEST(ImageLoad, BadFilesGiveTheirMessageAndLeaveTheDocumentAlone) {
    TempFolder dir;
    Bytes png = EncodeWith("png", RedOnBlue());
    WriteFile(dir.Wide(L"empty.png"), {});
    WriteFile(dir.Wide(L"text.png"), Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
    // The signature and IHDR take 33 bytes, so a cut at 45 falls inside the IDAT chunk, 4 bytes
    // into its data. The header is intact and the failure must come from decoding.
    WriteFile(dir.Wide(L"truncated.png"), Bytes(png.begin(), png.begin() + 45));
    fs::create_directories(FsPath(dir.Wide(L"folder.png")));
    std::mt19937 rng(99);
    Bytes noise(3000);
    for (uint8_t& b : noise) b = uint8_t(rng());
    noise[0] = 0x01;  // with this seed, no header check takes it for a TGA (which has no signature)
    WriteFile(dir.Wide(L"noise.bin"), noise);

    struct Case { const wchar_t* name; const char* expected; };
    // The wrong contents carry a .png name on purpose: the message has to follow from the bytes
    // and not from the extension. A folder is reported like a missing file.
    const Case cases[] = {
        {L"empty.png", "Empty file"},
        {L"missing.png", "Cannot open file"},
        {L"folder.png", "Cannot open file"},
        {L"text.png", "Unsupported image format"},
        {L"truncated.png", "Decode failed: truncated file"},
        {L"noise.bin", "Unsupported image format"},
    };
    for (const Case& c : cases) {
        Outputs out;
        EXPECT_FALSE(LoadImageFile(dir.Wide(c.name), out.image, out.source, out.error));
        ExpectMessage(out.error, c.expected);
        EXPECT_TRUE(out.Untouched());
    }
}

TEST(ImageLoad, TruncatedAndCorruptDataOfEveryFormatFailsCleanly) {
    // Every prefix and many single-byte corruptions: no crash, no out-of-bounds
    // read (the sanitizer build watches), and either a clean image or a known message.
    for (const char* format : {"png", "jpg", "bmp", "tga", "psd"}) {
        const Bytes file = EncodeWith(format, RedOnBlue());
        ASSERT_FALSE(file.empty()) << format;
        std::mt19937 rng(1234);
        std::vector<Bytes> variants;
        // Starts at length 0, so empty input is covered, and stops one byte short of the whole
        // file.
        for (size_t n = 0; n < file.size(); ++n) variants.emplace_back(file.begin(), file.begin() + std::ptrdiff_t(n));
        for (int i = 0; i < 300; ++i) {
            Bytes bad = file;
            // One byte is overwritten and then one bit is flipped, perhaps in the same byte. The
            // fixed seed makes a failure repeatable.
            bad[rng() % bad.size()] = uint8_t(rng());
            bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
            variants.push_back(std::move(bad));
        }
        for (const Bytes& v : variants) {
            Outputs out;
            // A copy of exactly the right size lets the address sanitizer see any overread.
            std::vector<uint8_t> exact(v);
            bool ok = DecodeImageBytes(exact.data(), exact.size(), out.image, out.source, out.error);
            // Success is allowed, since damage to pixel data or to an unused field can still give
            // a well-formed image. What is not allowed is an inconsistent result or a half-changed
            // document.
            if (ok) {
                EXPECT_TRUE(IsValidImage(out.image)) << format << " length " << v.size();
                EXPECT_EQ(out.source, out.image.pixels);
            } else {
                EXPECT_TRUE(IsKnownLoadFailure(out.error)) << format << ": \"" << out.error << "\"";
                EXPECT_TRUE(out.Untouched());
            }
        }
    }
    // A file cut off in its data is never mistaken for a whole image.
    for (const char* format : {"png", "jpg", "bmp", "tga", "psd"}) {
        const Bytes file = EncodeWith(format, RedOnBlue());
        Outputs cut;
        // Half the file keeps the header of each of these formats but loses pixel data, so one
        // exact message can be required here, unlike in the loop above.
        EXPECT_FALSE(DecodeImageBytes(file.data(), file.size() / 2, cut.image, cut.source, cut.error)) << format;
        EXPECT_EQ(cut.error, "Decode failed: truncated file") << format;
    }
}

TEST(ImageLoad, RefusesAJpegHuffmanTableWithTooManyCodes) {
    // Counts that add up to more than 256 codes would overrun the decoder's tables.
    Bytes jpg = EncodeWith("jpg", RedOnBlue());
    // Zero can stand for not found because the search begins at 2, after the start-of-image
    // marker.
    size_t dht = 0;
    for (size_t i = 2; i + 1 < jpg.size(); ++i) {
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC4) {
            dht = i;
            break;
        }
    }
    ASSERT_NE(dht, 0u);
    // After the marker come two bytes of length and one that selects the table, so the 16 counts
    // of codes per length begin at offset 5. Setting them all to 200 declares 3200 codes.
    for (size_t i = 0; i < 16; ++i) jpg[dht + 5 + i] = 200;
    Outputs out;
    EXPECT_FALSE(DecodeImageBytes(jpg.data(), jpg.size(), out.image, out.source, out.error));
    EXPECT_EQ(out.error, "Decode failed: bad DHT header");
    EXPECT_TRUE(out.Untouched());
}

TEST(ImageSave, RefusesAnInvalidImageAndCreatesNothing) {
    TempFolder dir;
    // Each image breaks a different rule: a default image, a zero width, one byte less than the 16
    // that 2 x 2 needs, and negative sides. In the last, -1 * -1 is one pixel and matches its 4
    // bytes, so checking the product alone would accept it.
    const RgbaImage invalid[] = {RgbaImage{}, RgbaImage{0, 3, {}}, RgbaImage{2, 2, Bytes(15)}, RgbaImage{-1, -1, Bytes(4)}};
    for (const RgbaImage& img : invalid) {
        std::string error;
        EXPECT_FALSE(SavePng(dir.Wide(L"out.png"), img, error));
        EXPECT_EQ(error, "No image to save");
        Bytes png;
        EXPECT_FALSE(EncodePng(img, png, error));
    }
    EXPECT_TRUE(dir.Names().empty());
}

TEST(ImageSave, FailuresLeaveTheExistingFileIntactAndNoTemporaryBehind) {
    TempFolder dir;
    const std::wstring target = dir.Wide(L"result.png");
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

    struct Case { const char* what; SaveSteps steps; const char* expected; };
    // Each case swaps one step of the save for a failing one and keeps the defaults for the
    // others, so the failure is known to arise at that step.
    std::vector<Case> cases;
    cases.push_back({"short write", SaveSteps{}, "Cannot write file"});
    // Reports half of the bytes as written and touches nothing. The save must compare the returned
    // count with the size and not just test it for zero.
    cases.back().steps.write = [](const uint8_t*, size_t size, FILE*) { return size / 2; };
    cases.push_back({"failed replace", SaveSteps{}, "Cannot write file"});
    cases.back().steps.replace = [](const std::wstring&, const std::wstring&) { return false; };
    cases.push_back({"encoder failure", SaveSteps{}, "PNG encode failed"});
    cases.back().steps.encode = [](const RgbaImage&, Bytes&) { return false; };

    // Both starting states matter: an earlier file must keep its bytes, and where there was none,
    // no file may appear.
    for (bool existing : {true, false}) {
        for (const Case& c : cases) {
            if (existing) {
                WriteFile(target, earlier);
            } else {
                // Removing a file that is not there is no error, so this also works on the later
                // passes.
                fs::remove(FsPath(target));
            }
            std::string error;
            EXPECT_FALSE(SavePngWithSteps(target, RedOnBlue(), error, c.steps)) << c.what;
            EXPECT_EQ(error, c.expected) << c.what;
            if (existing) {
                EXPECT_EQ(ReadFile(target), earlier) << c.what;
                EXPECT_EQ(dir.Names(), std::set<std::string>{"result.png"}) << c.what;
            } else {
                EXPECT_TRUE(dir.Names().empty()) << c.what;  // not even an empty file
            }
        }
    }

    // A successful save over the earlier file replaces it whole.
    WriteFile(target, earlier);
    std::string error;
    ASSERT_TRUE(SavePng(target, RedOnBlue(), error)) << error;
    Bytes png;
    ASSERT_TRUE(EncodePng(RedOnBlue(), png, error));
    EXPECT_EQ(ReadFile(target), png);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"result.png"});
}

TEST(ImageSave, OptionsReachTheWriterThroughTheSameTemporaryFile) {
    TempFolder dir;
    const RgbaImage img = RedOnBlue();
    ColourDescription colour;
    colour.gamma = 45455;
    colour.iccProfile = Bytes(300, 7);
    colour.iccName = "Camera RGB";
    Bytes plane(size_t(PixelCount(img)));
    // The 15 values are all different and wrap at 256, so the last is 14 * 37 = 518, stored as 6.
    // They are unrelated to the image's own colours, which shows which of the two was written.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(i * 37);

    struct Case {
        const char* what;
        SaveOptions save;
        PngWriteOptions writer;  // what the file must be encoded with
    };
    std::vector<Case> cases(3);
    cases[0].what = "colour description";
    // The options hold pointers, so colour and plane have to outlive every save in this test.
    cases[0].save.description = cases[0].writer.description = &colour;
    cases[1].what = "grey plane";
    cases[1].save.greyPlane = &plane;
    cases[1].writer.colour = PngColour::kGrey;
    cases[2].what = "grey plane and description";
    cases[2].save.greyPlane = &plane;
    cases[2].save.description = cases[2].writer.description = &colour;
    cases[2].writer.colour = PngColour::kGrey;
    for (Case& c : cases) {
        // Starts at a value that is no valid fraction, so progress that is never reported fails
        // the check for 1.0.
        double last = -1;
        c.save.progress = [&](double f) { last = f; };
        const std::wstring target = dir.Wide(L"out.png");
        std::string error;
        ASSERT_TRUE(SavePng(target, img, error, c.save)) << c.what << ": " << error;
        EXPECT_EQ(last, 1.0) << c.what;
        // With a grey plane the writer gets one byte per pixel in place of the RGBA data, and the
        // expected encoding must be made from the same bytes.
        const Bytes& pixels = c.save.greyPlane ? plane : img.pixels;
        Bytes expected;
        ASSERT_TRUE(EncodePngBytes(pixels.data(), pixels.size(), img.width, img.height, c.writer, expected, error));
        EXPECT_EQ(ReadFile(target), expected) << c.what;
        Bytes inMemory;
        ASSERT_TRUE(EncodePng(img, inMemory, error, c.save));
        EXPECT_EQ(inMemory, expected) << c.what;
        EXPECT_EQ(dir.Names(), std::set<std::string>{"out.png"}) << c.what;
    }
    // The grey file reads back as the plane.
    Outputs out;
    // The file on disk is from the last case, grey with a colour description. It must come back
    // with the plane's values unchanged by that description, and opaque.
    ASSERT_TRUE(LoadImageFile(dir.Wide(L"out.png"), out.image, out.source, out.error)) << out.error;
    for (size_t i = 0; i < plane.size(); ++i) {
        ASSERT_EQ(out.image.pixels[i * 4], plane[i]) << i;
        ASSERT_EQ(out.image.pixels[i * 4 + 2], plane[i]) << i;
        ASSERT_EQ(out.image.pixels[i * 4 + 3], 255) << i;
    }

    // A plane of another size is no image to save, and nothing is created.
    for (size_t size : {plane.size() - 1, plane.size() + 1, size_t(0)}) {
        Bytes wrong(size, 1);
        SaveOptions options;
        options.greyPlane = &wrong;
        std::string error;
        EXPECT_FALSE(SavePng(dir.Wide(L"wrong.png"), img, error, options)) << size;
        EXPECT_EQ(error, "No image to save");
        Bytes png;
        EXPECT_FALSE(EncodePng(img, png, error, options));
    }
    EXPECT_EQ(dir.Names(), std::set<std::string>{"out.png"});
}

TEST(ImageSave, UnwritablePlacesReportAndLeaveNothing) {
    TempFolder dir;
    std::string error;
    // A folder that does not exist.
    EXPECT_FALSE(SavePng(dir.Wide(L"no such folder/out.png"), RedOnBlue(), error));
    EXPECT_EQ(error, "Cannot create file");
    EXPECT_FALSE(SavePng(L"", RedOnBlue(), error));
    EXPECT_EQ(error, "Cannot create file");
    // The target is a folder: it cannot be replaced by a file.
    fs::create_directories(FsPath(dir.Wide(L"taken.png")));
    // A file inside the folder gives something to check afterwards, and keeps the folder from
    // being replaced as an empty one might be.
    WriteFile(dir.Wide(L"taken.png/inside.txt"), {'x'});
    EXPECT_FALSE(SavePng(dir.Wide(L"taken.png"), RedOnBlue(), error));
    // The same message as for a failed replace, unlike the two cases above, where no file could be
    // created at all.
    EXPECT_EQ(error, "Cannot write file");
    EXPECT_EQ(ReadFile(dir.Wide(L"taken.png/inside.txt")), Bytes{'x'});
    EXPECT_EQ(dir.Names(), std::set<std::string>{"taken.png"});
}

#ifndef _WIN32
TEST(ImageSave, ReadOnlyFolderRefusesTheSave) {
    TempFolder dir;
    const std::wstring target = dir.Wide(L"keep.png");
    WriteFile(target, {'o', 'l', 'd'});
    // Without write permission on the folder no new file can be made in it, while the existing one
    // can still be read for the check below.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Tries a real write, because the mode bits alone do not tell whether they bind the current
    // user.
    std::FILE* probe = std::fopen((dir.path() / "probe").c_str(), "wb");
    if (probe) {
        // Running as root: permissions do not stop writes here.
        std::fclose(probe);
        std::remove((dir.path() / "probe").c_str());
        GTEST_SKIP() << "permissions are not enforced for this user";
    }
    std::string error;
    EXPECT_FALSE(SavePng(target, RedOnBlue(), error));
    EXPECT_EQ(error, "Cannot create file");
    EXPECT_EQ(ReadFile(target), (Bytes{'o', 'l', 'd'}));
}

TEST(ImageSave, AnExistingTargetThatCannotBeOpenedForWritingCannotBeCreated) {
    TempFolder dir;
    const std::wstring target = dir.Wide(L"locked.png");
    WriteFile(target, {'o', 'l', 'd'});
    // The folder stays writable, and on POSIX a rename needs permission on the folder and not on
    // the file it replaces. The save therefore has to test the target itself, or it would replace
    // a read-only file.
    fs::permissions(FsPath(target), fs::perms::owner_read);
    if (access(FsPath(target).c_str(), W_OK) == 0) {
        fs::permissions(FsPath(target), fs::perms::owner_all);
        GTEST_SKIP() << "permissions are not enforced for this user";
    }
    std::string error;
    EXPECT_FALSE(SavePng(target, RedOnBlue(), error));
    EXPECT_EQ(error, "Cannot create file");
    // Restored before the file is read and the folder is cleaned up.
    fs::permissions(FsPath(target), fs::perms::owner_all);
    EXPECT_EQ(ReadFile(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir.Names(), std::set<std::string>{"locked.png"});
}

TEST(ImageLoad, AFileOverTheSizeLimitIsRefusedUnread) {
    // A sparse file: 2^31 bytes of nothing, which costs no disk space.
    TempFolder dir;
    const std::wstring path = dir.Wide(L"huge.png");
    // A valid header comes first, so the refusal cannot be blamed on the format.
    WriteFile(path, PngHeaderOnly(4, 4));
    std::error_code ec;
    // One byte over the limit, the smallest size that must be refused. Some file systems cannot do
    // this, and the test is then skipped.
    fs::resize_file(FsPath(path), uint64_t(kMaxImageFileBytes) + 1, ec);
    if (ec) GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();
    Outputs out;
    EXPECT_FALSE(LoadImageFile(path, out.image, out.source, out.error));
    EXPECT_EQ(out.error, "File too large");
    EXPECT_TRUE(out.Untouched());
}

TEST(ImageSave, AWriteThatTheSystemRefusesKeepsTheEarlierFile) {
    // A file-size limit makes the kernel fail the write itself, like a full disk.
    TempFolder dir;
    const std::wstring target = dir.Wide(L"big.png");
    const Bytes earlier(100, 'e');
    WriteFile(target, earlier);
    // Random pixels hardly compress, so the 16384 bytes stay well above the 4096-byte limit set
    // below and the write is sure to hit it.
    RgbaImage noisy{64, 64, Bytes(64 * 64 * 4)};
    std::mt19937 rng(5);
    for (uint8_t& b : noisy.pixels) b = uint8_t(rng());

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. Ignored, it lets the write return an error that the
    // save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowering the soft limit and keeping the hard one allows the old value to be restored without
    // privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    bool saved = SavePng(target, noisy, error);
    // The limit and the handler belong to the whole process, so both are put back before any check
    // that could write output or end the test.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "Cannot write file");
    EXPECT_EQ(ReadFile(target), earlier);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"big.png"});
}
#endif

TEST(RemovalMask, LowersAlphaByTheRoundedFraction) {
    struct Case { uint8_t alpha; float mask; uint8_t expected; };
    // The kept part, alpha * (1 - mask), is rounded with halves going up: 255 * 0.5 = 127.5 gives
    // 128, and 1 * 0.5 gives 1. Masks outside 0 to 1 act as the nearest end, so -0.5 keeps 77 and
    // 2.0 clears it.
    const Case cases[] = {
        {255, 0.5f, 128}, {1, 0.5f, 1}, {255, 1.0f, 0}, {200, 0.0f, 200}, {0, 0.3f, 0},
        {100, 0.25f, 75}, {255, 0.999f, 0}, {77, -0.5f, 77}, {77, 2.0f, 0},
    };
    RgbaImage img{3, 3, Bytes(9 * 4)};
    SoftMask mask(9);
    for (size_t i = 0; i < 9; ++i) {
        // A different red in each pixel shows whether the mask disturbs or shifts the colours,
        // which must stay even where alpha falls to 0.
        img.pixels[i * 4] = uint8_t(10 + i);
        img.pixels[i * 4 + 1] = 20;
        img.pixels[i * 4 + 2] = 200;
        img.pixels[i * 4 + 3] = cases[i].alpha;
        mask[i] = cases[i].mask;
    }
    ApplyRemovalMask(img, mask);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(img.pixels[i * 4 + 3], cases[i].expected) << "alpha " << int(cases[i].alpha) << " mask " << cases[i].mask;
        EXPECT_EQ(img.pixels[i * 4], 10 + i);
        EXPECT_EQ(img.pixels[i * 4 + 2], 200);
    }

    RgbaImage before = RedOnBlue();
    RgbaImage img2 = before;
    // The image has 15 pixels, so masks of 14, 16 and 0 values do not fit and must change nothing,
    // not even the pixels they could cover.
    ApplyRemovalMask(img2, SoftMask(14, 1.0f));
    ApplyRemovalMask(img2, SoftMask(16, 1.0f));
    ApplyRemovalMask(img2, SoftMask{});
    EXPECT_EQ(img2.pixels, before.pixels);
    // Here the mask fits 5 x 3 but the pixel buffer does not. Applying it would run past the 7
    // bytes, so the call must leave them alone.
    RgbaImage invalid{5, 3, Bytes(7)};
    ApplyRemovalMask(invalid, SoftMask(15, 1.0f));
    EXPECT_EQ(invalid.pixels, Bytes(7));
}
