// The PNG writer: files that decode to exactly the input (stb_image, a
// reader of our own on zlib's inflate, and pngcheck and ImageMagick where
// installed), the colour chunks and the grey mode read back chunk by chunk,
// the same bytes whatever the thread count, progress on the calling thread,
// and a refusing sink.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/parallel.h"
#include "engine/png_writer.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Mixes the bits with shifts and wrapping multiplies. The same x gives the same value, so the test
// pixels repeat from run to run.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

enum class Fill { kRedOnBlue, kTransparent, kNoise, kPhoto };

// Pixels of w x h with `channels` bytes each. Red on blue: a red block on a
// blue ground, every pixel different; transparent: alpha 0 everywhere with
// colours kept under it; photo: gradients, a soft disc and small noise.
Bytes MakePixels(int32_t w, int32_t h, int channels, Fill fill, uint32_t salt = 0) {
    Bytes px(size_t(w) * size_t(h) * size_t(channels));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * size_t(w) + size_t(x)) * size_t(channels);
            // The row step 65599 exceeds the widest image here, 32768, so no two pixels of an
            // image share a hash input.
            const uint32_t n = Hash(uint32_t(y) * 65599u + uint32_t(x) + salt);
            uint8_t v[4] = {0, 0, 0, 0};
            switch (fill) {
            case Fill::kRedOnBlue: {
                const bool red = x >= w / 3 && y >= h / 2;
                v[0] = red ? uint8_t(200 + x % 50) : uint8_t(10 + y % 40);
                v[1] = uint8_t(20 + 7 * x + 3 * y);
                v[2] = red ? uint8_t(30 + y % 20) : uint8_t(220 - x % 60);
                // Alpha is 0 on every third diagonal and otherwise 60, 120, 180 or 240 by column:
                // (1, 0) gets 120, (3, 0) gets 0 with its colour bytes still set.
                v[3] = uint8_t((x + y) % 3 == 0 ? 0 : 60 * (x % 4 + 1));
                break;
            }
            case Fill::kTransparent:
                v[0] = uint8_t(n);
                v[1] = uint8_t(x);
                v[2] = uint8_t(y);
                v[3] = 0;
                break;
            case Fill::kNoise:
                v[0] = uint8_t(n);
                v[1] = uint8_t(n >> 8);
                v[2] = uint8_t(n >> 16);
                v[3] = uint8_t(n >> 24);
                break;
            case Fill::kPhoto: {
                const int noise = int(n % 5) - 2;
                const int dx = x - w / 2, dy = y - h / 2;
                // The disc has a radius of w / 3 around the centre: for w = 333 the bound is
                // 12321, 111 squared. In a wide, low image it fills the middle columns from top to
                // bottom.
                const bool disc = int64_t(dx) * dx + int64_t(dy) * dy < int64_t(w) * w / 9;
                v[0] = uint8_t(std::clamp((disc ? 190 : 120) + x * 60 / std::max(1, w) + noise, 0, 255));
                v[1] = uint8_t(std::clamp((disc ? 70 : 140) + y * 60 / std::max(1, h) + noise, 0, 255));
                v[2] = uint8_t(std::clamp(110 + noise, 0, 255));
                v[3] = disc ? 255 : uint8_t(std::clamp(x * 255 / std::max(1, w - 1), 0, 255));
                break;
            }
            }
            // A one-channel plane takes the alpha of the block and photo fills but v[0] for the
            // other two, since alpha is 0 throughout kTransparent. Otherwise four bytes are copied
            // whatever the count says, so channels must be 1 or 4.
            if (channels == 1) {
                p[0] = v[fill == Fill::kRedOnBlue || fill == Fill::kPhoto ? 3 : 0];
            } else {
                std::memcpy(p, v, 4);
            }
        }
    }
    return px;
}

// A failed encode is recorded without ending the test. The caller goes on with the bytes returned,
// so the readers below have to cope with data that is no PNG.
Bytes Encode(const Bytes& px, int32_t w, int32_t h, const PngWriteOptions& options = {}) {
    Bytes png;
    std::string error;
    EXPECT_TRUE(EncodePngBytes(px.data(), px.size(), w, h, options, png, error)) << error;
    return png;
}

// --- A reader of our own: chunks with their CRCs checked bit by bit, the
// IDAT data inflated by zlib (which checks the Adler-32), rows unfiltered.

uint32_t BitwiseCrc(const uint8_t* data, size_t n, uint32_t crc = 0) {
    // The complement here and at the return is the CRC-32 convention. It also lets the result for
    // one run of bytes be passed as crc to continue over the next.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0u - 1 is all ones and 0u - 0 is zero, so the polynomial is XORed in exactly when the
        // bit shifted out is set, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores integers high byte first: {0, 0, 1, 2} gives 258. The bytes are widened before the
// shift because a first byte of 128 or more would overflow an int.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The payload only: the length and CRC are checked in ReadChunks and not kept.
struct Chunk {
    std::string type;
    Bytes data;
};

// The chunks in file order; fails the test on a bad signature, length or CRC.
std::vector<Chunk> ReadChunks(const Bytes& png) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Chunk> chunks;
    EXPECT_TRUE(png.size() >= 8 && std::memcmp(png.data(), kSignature, 8) == 0) << "signature";
    size_t at = 8;
    // 12 bytes are the length, type and CRC around the data, so the loop runs while at least an
    // empty chunk fits.
    while (at + 12 <= png.size()) {
        const uint32_t length = Be32(&png[at]);
        // The loop condition keeps this subtraction from wrapping, so even a length near 2^32 is
        // caught before any data is read.
        if (length > png.size() - at - 12) {
            ADD_FAILURE() << "chunk runs past the end at " << at;
            return chunks;
        }
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
        c.data.assign(png.begin() + std::ptrdiff_t(at + 8), png.begin() + std::ptrdiff_t(at + 8 + length));
        // The CRC covers the type and the data but not the length field, hence the start at at + 4
        // and the count length + 4.
        EXPECT_EQ(Be32(&png[at + 8 + length]), BitwiseCrc(&png[at + 4], length + 4)) << c.type << " CRC";
        chunks.push_back(std::move(c));
        at += 12 + length;
    }
    // A tail shorter than 12 bytes ends the loop and shows up here.
    EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
    EXPECT_FALSE(chunks.empty());
    if (!chunks.empty()) {
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_TRUE(chunks.back().data.empty());
    }
    return chunks;
}

// The buffer has one byte more than expected. A stream one byte too long still ends normally but
// returns expected + 1 bytes, which the caller's comparison catches; a longer one runs out of room
// and fails the Z_STREAM_END check.
Bytes Inflate(const Bytes& z, size_t expected) {
    Bytes out(expected + 1);
    z_stream s{};
    EXPECT_EQ(inflateInit(&s), Z_OK);
    s.next_in = const_cast<Bytef*>(z.data());
    s.avail_in = uInt(z.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    // All the input and all the output room are there at once, so a single Z_FINISH call has to
    // reach the end of the stream.
    const int rc = inflate(&s, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END) << "zlib stream (Adler-32 included) " << (s.msg ? s.msg : "");
    EXPECT_EQ(s.avail_in, 0u) << "bytes after the zlib stream";
    // Cut to what was really produced, so that short data is seen as short and not as padded with
    // zeros.
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

// The Paeth predictor, in int because p can lie outside 0 to 255. Ties go to a, then b, then c,
// and the order matters: a = 11, b = 8, c = 10 gives p = 9 with distances 2, 1, 1, so the result
// is b, 8.
int PaethOf(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// If the header or the inflated size is wrong, pixels stays empty, so comparing it with the input
// fails without a further check. The chunks are kept for the tests that look at order and content.
struct Decoded {
    int32_t width = 0, height = 0;
    int colourType = -1;
    Bytes pixels;
    std::vector<Chunk> chunks;
};

// Takes the sizes from IHDR, joins the IDAT data, inflates it and undoes each row's filter. Most
// checks only record a failure; it returns early where going on would read outside the data.
Decoded DecodeOwn(const Bytes& png) {
    Decoded d;
    d.chunks = ReadChunks(png);
    // The fixed offsets into IHDR below need all 13 bytes.
    if (d.chunks.empty() || d.chunks[0].data.size() != 13) {
        ADD_FAILURE() << "no IHDR";
        return d;
    }
    const Bytes& ihdr = d.chunks[0].data;
    d.width = int32_t(Be32(&ihdr[0]));
    d.height = int32_t(Be32(&ihdr[4]));
    d.colourType = ihdr[9];
    EXPECT_EQ(ihdr[8], 8) << "bit depth";
    // Bytes 10 and 11 are the compression and filter methods, for which PNG defines only 0.
    EXPECT_EQ(ihdr[10], 0);
    EXPECT_EQ(ihdr[11], 0);
    EXPECT_EQ(ihdr[12], 0) << "interlace";
    // Filters predict from the same channel of the pixel to the left, so the distance back is a
    // whole pixel: 4 bytes for RGBA, 1 for grey.
    const size_t bpp = d.colourType == 6 ? 4 : 1;
    Bytes z;
    // The first other chunk after an IDAT closes the run; an IDAT after that is an error.
    bool idatSeen = false, idatEnded = false;
    for (const Chunk& c : d.chunks) {
        if (c.type == "IDAT") {
            EXPECT_FALSE(idatEnded) << "IDAT chunks must be consecutive";
            idatSeen = true;
            // The IDAT chunks are slices of one zlib stream and cannot be inflated one by one.
            z.insert(z.end(), c.data.begin(), c.data.end());
        } else if (idatSeen) {
            idatEnded = true;
        }
    }
    const size_t stride = size_t(d.width) * bpp;
    // Each row starts with a filter type byte: 5 x 3 RGBA has a stride of 20 and inflates to 3 *
    // 21 = 63 bytes.
    const Bytes raw = Inflate(z, (stride + 1) * size_t(d.height));
    if (raw.size() != (stride + 1) * size_t(d.height)) {
        ADD_FAILURE() << "filtered data has " << raw.size() << " bytes";
        return d;
    }
    d.pixels.resize(stride * size_t(d.height));
    for (size_t y = 0; y < size_t(d.height); ++y) {
        const uint8_t type = raw[y * (stride + 1)];
        EXPECT_LE(type, 4) << "filter type of row " << y;
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* out = &d.pixels[y * stride];
        // Predictions use rebuilt bytes, not filtered ones, so rows must be done from the top and
        // bytes from the left. Neighbours outside the image count as 0.
        const uint8_t* up = y > 0 ? out - stride : nullptr;
        auto left = [&](size_t i) { return i >= bpp ? int(out[i - bpp]) : 0; };
        auto above = [&](size_t i) { return up ? int(up[i]) : 0; };
        auto corner = [&](size_t i) { return up && i >= bpp ? int(up[i - bpp]) : 0; };
        for (size_t i = 0; i < stride; ++i) {
            int pred = 0;
            switch (type) {
            case 0: break;
            case 1: pred = left(i); break;
            case 2: pred = above(i); break;
            // The sum is taken in int, up to 510; in a byte it would wrap before the halving.
            case 3: pred = (left(i) + above(i)) / 2; break;
            // Type 4; a larger type also lands here, after its failure was recorded above.
            default: pred = PaethOf(left(i), above(i), corner(i)); break;
            }
            // Filtering works modulo 256: a stored 250 with a prediction of 10 gives 4.
            out[i] = uint8_t(in[i] + pred);
        }
    }
    return d;
}

// A second reader that shares no code with DecodeOwn, so a mistake common to the writer and our
// reader still shows. On failure it returns no pixels and leaves w and h as they were.
Bytes DecodeStb(const Bytes& png, int channels, int32_t& w, int32_t& h) {
    int cw = 0, ch = 0, comp = 0;
    stbi_uc* p = stbi_load_from_memory(png.data(), int(png.size()), &cw, &ch, &comp, channels);
    EXPECT_NE(p, nullptr) << (stbi_failure_reason() ? stbi_failure_reason() : "");
    if (!p) return {};
    // Copied out because stb_image owns the buffer until stbi_image_free.
    Bytes out(p, p + size_t(cw) * size_t(ch) * size_t(channels));
    stbi_image_free(p);
    w = cw;
    h = ch;
    return out;
}

// The pointer leads into the vector passed in, so it is good only while that vector lives
// unchanged.
const Chunk* Find(const std::vector<Chunk>& chunks, const char* type) {
    for (const Chunk& c : chunks)
        if (c.type == type) return &c;
    return nullptr;
}

// A missing type gives chunks.size(), which is past every real index, so a test for "before the
// first IDAT" also fails when the chunk is absent.
size_t IndexOf(const std::vector<Chunk>& chunks, const char* type) {
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == type) return i;
    return chunks.size();
}

struct SizeCase {
    int32_t w, h;
    Fill fill;
};

// Sides of one pixel leave filters without a left or upper neighbour, noise hardly compresses, and
// the largest images span several strips as RGBA.
const SizeCase kSizes[] = {
    {1, 1, Fill::kRedOnBlue},   {1, 37, Fill::kRedOnBlue}, {53, 1, Fill::kPhoto},    {5, 3, Fill::kRedOnBlue},
    {7, 13, Fill::kNoise},      {333, 257, Fill::kPhoto},  {64, 64, Fill::kTransparent},
    {1021, 1031, Fill::kNoise}, {2000, 1500, Fill::kPhoto},
};

TEST(PngWriter, RgbaFilesDecodeToExactlyTheInput) {
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Bytes px = MakePixels(c.w, c.h, 4, c.fill);
        const Bytes png = Encode(px, c.w, c.h);
        const Decoded own = DecodeOwn(png);
        EXPECT_EQ(own.width, c.w);
        EXPECT_EQ(own.height, c.h);
        EXPECT_EQ(own.colourType, 6);
        EXPECT_TRUE(own.pixels == px) << "own reader";
        int32_t w = 0, h = 0;
        // This call fills w and h, so their checks have to come after it.
        EXPECT_TRUE(DecodeStb(png, 4, w, h) == px) << "stb_image";
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(PngWriter, GreyFilesAreColourTypeZeroAndDecodeToTheInput) {
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Bytes plane = MakePixels(c.w, c.h, 1, c.fill);
        PngWriteOptions options;
        // With kGrey the writer expects one byte a pixel, which is what MakePixels gives for one
        // channel.
        options.colour = PngColour::kGrey;
        const Bytes png = Encode(plane, c.w, c.h, options);
        const Decoded own = DecodeOwn(png);
        EXPECT_EQ(own.colourType, 0);
        EXPECT_TRUE(own.pixels == plane) << "own reader";
        int32_t w = 0, h = 0;
        EXPECT_TRUE(DecodeStb(png, 1, w, h) == plane) << "stb_image";
    }
}

// Strips hold 7 rows of a 32768-wide image: heights 1 to 70 end a strip
// after every possible row and give 1 to 10 strips.
TEST(PngWriter, EveryStripBoundaryFrom1To70Rows) {
    const int32_t w = 32768;
    // Made once at full height; each turn below encodes its first h rows.
    const Bytes all = MakePixels(w, 70, 4, Fill::kPhoto, 11);
    for (int32_t h = 1; h <= 70; ++h) {
        const Bytes px(all.begin(), all.begin() + std::ptrdiff_t(size_t(w) * 4 * size_t(h)));
        const Bytes png = Encode(px, w, h);
        const Decoded own = DecodeOwn(png);
        // Stops at the first bad height, as the later ones would mostly repeat the failure.
        ASSERT_TRUE(own.pixels == px) << h << " rows";
        size_t idats = 0;
        for (const Chunk& c : own.chunks) idats += c.type == "IDAT";
        // Rounds up: 7 rows give 1 strip, 8 give 2 and 70 give 10.
        EXPECT_EQ(idats, size_t((h + 6) / 7)) << h << " rows: one IDAT a strip";
    }
}

TEST(PngWriter, TheSameBytesWhateverTheThreadCount) {
    const Bytes px = MakePixels(1500, 900, 4, Fill::kPhoto);
    SetParallelThreadLimit(1);
    const Bytes one = Encode(px, 1500, 900);
    SetParallelThreadLimit(2);
    const Bytes two = Encode(px, 1500, 900);
    // The limit outlasts the calls that set it, so the sequence ends on 0, the setting the later
    // tests then run under.
    SetParallelThreadLimit(0);
    const Bytes all = Encode(px, 1500, 900);
    EXPECT_TRUE(one == two);
    EXPECT_TRUE(one == all);
}

// A profile with a plausible ICC header (size, class, colour spaces,
// signature, D50, no tags), so that libpng in ImageMagick takes it as one.
Bytes TestProfile() {
    Bytes p(3000, 0);
    // Writes v high byte first, as ICC profiles store their numbers.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    put(0, uint32_t(p.size()));
    put(8, 0x04300000);
    std::memcpy(&p[12], "mntrRGB XYZ ", 12);
    std::memcpy(&p[36], "acsp", 4);
    put(68, 0x0000F6D6);
    put(72, 0x00010000);
    put(76, 0x0000D32D);
    // The 4 bytes after the 128-byte header are the tag count and stay 0, so filling starts at
    // 132. Values from 0 to 6 give the compressor something to shrink that is not constant.
    for (size_t i = 132; i < p.size(); ++i) p[i] = uint8_t(Hash(uint32_t(i)) % 7);
    return p;
}

// Sets every colour field at once; tests that need less clear what they do not want.
ColourDescription WithEverything() {
    ColourDescription d;
    d.iccProfile = TestProfile();
    d.iccName = "Display P3 (test)";
    d.srgbIntent = 1;
    // PNG counts gamma and chromaticities in 1/100000: 45455 stands for 1/2.2. The chromaticities
    // are x, y pairs for white, red, green and blue, so 31270, 32900 is a white point of 0.3127,
    // 0.3290.
    d.gamma = 45455;
    d.hasChromaticities = true;
    d.chromaticities = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    return d;
}

TEST(PngWriter, AProfileIsWrittenAsICCPInsteadOfSRGBWithGammaAndChromaticitiesBeforeThePixels) {
    const ColourDescription d = WithEverything();
    PngWriteOptions options;
    // The options hold only a pointer, so d has to outlive the Encode call.
    options.description = &d;
    const Bytes px = MakePixels(9, 4, 4, Fill::kRedOnBlue);
    const Decoded own = DecodeOwn(Encode(px, 9, 4, options));
    EXPECT_TRUE(own.pixels == px);
    const std::vector<Chunk>& chunks = own.chunks;
    EXPECT_EQ(Find(chunks, "sRGB"), nullptr) << "iCCP and sRGB never both";
    const size_t firstIdat = IndexOf(chunks, "IDAT");
    for (const char* type : {"iCCP", "gAMA", "cHRM"}) EXPECT_LT(IndexOf(chunks, type), firstIdat) << type;

    const Chunk* iccp = Find(chunks, "iCCP");
    ASSERT_NE(iccp, nullptr);
    const std::string name = d.iccName;
    // Room for the name, its terminator, the method byte and at least one byte of compressed
    // profile, before these are indexed.
    ASSERT_GT(iccp->data.size(), name.size() + 2);
    EXPECT_EQ(std::string(iccp->data.begin(), iccp->data.begin() + std::ptrdiff_t(name.size())), name);
    EXPECT_EQ(iccp->data[name.size()], 0) << "name terminator";
    EXPECT_EQ(iccp->data[name.size() + 1], 0) << "compression method";
    const Bytes packed(iccp->data.begin() + std::ptrdiff_t(name.size() + 2), iccp->data.end());
    EXPECT_TRUE(Inflate(packed, d.iccProfile.size()) == d.iccProfile);

    const Chunk* gama = Find(chunks, "gAMA");
    ASSERT_NE(gama, nullptr);
    ASSERT_EQ(gama->data.size(), 4u);
    EXPECT_EQ(Be32(gama->data.data()), 45455u);
    const Chunk* chrm = Find(chunks, "cHRM");
    ASSERT_NE(chrm, nullptr);
    ASSERT_EQ(chrm->data.size(), 32u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Be32(&chrm->data[4 * i]), d.chromaticities[i]) << i;
}

TEST(PngWriter, ColourChunksFollowTheDescription) {
    struct Case {
        const char* what;
        ColourDescription d;
        std::vector<std::string> expected;  // the chunks between IHDR and the first IDAT
    };
    // Each entry is pushed with its expected chunks and then adjusted through cases.back(), so an
    // adjustment belongs to the push just above it.
    std::vector<Case> cases;
    cases.push_back({"nothing", ColourDescription{}, {}});
    cases.push_back({"sRGB alone", ColourDescription{}, {"sRGB"}});
    // Intent 0 is a real value that must produce a chunk, while the untouched description in the
    // first case must not.
    cases.back().d.srgbIntent = 0;
    cases.push_back({"gamma alone", ColourDescription{}, {"gAMA"}});
    cases.back().d.gamma = 100000;
    cases.push_back({"sRGB with gamma and chromaticities", WithEverything(), {"cHRM", "gAMA", "sRGB"}});
    cases.back().d.iccProfile.clear();
    cases.push_back({"profile without a name", WithEverything(), {"cHRM", "gAMA", "iCCP"}});
    cases.back().d.iccName.clear();
    cases.push_back({"profile with a name that is no keyword", WithEverything(), {"cHRM", "gAMA", "iCCP"}});
    // A PNG keyword may not begin or end with a space or have two in a row, so this name has to be
    // replaced.
    cases.back().d.iccName = " two  spaces ";
    for (const Case& c : cases) {
        PngWriteOptions options;
        options.description = &c.d;
        const Decoded own = DecodeOwn(Encode(MakePixels(3, 2, 4, Fill::kRedOnBlue), 3, 2, options));
        std::vector<std::string> between;
        // Starts after IHDR; the size check ends the loop if a broken file has no IDAT. The
        // comparison that follows covers order as well as presence.
        for (size_t i = 1; i < own.chunks.size() && own.chunks[i].type != "IDAT"; ++i)
            between.push_back(own.chunks[i].type);
        EXPECT_EQ(between, c.expected) << c.what;
        if (const Chunk* srgb = Find(own.chunks, "sRGB")) {
            ASSERT_EQ(srgb->data.size(), 1u);
            EXPECT_EQ(srgb->data[0], uint8_t(c.d.srgbIntent)) << c.what;
        }
        if (const Chunk* iccp = Find(own.chunks, "iCCP")) {
            // The valid name is kept; the empty one and the one with bad spaces both become "ICC
            // profile".
            const std::string expectedName = c.d.iccName == "Display P3 (test)" ? c.d.iccName : "ICC profile";
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(iccp->data.data())), expectedName) << c.what;
        }
    }
    // No description at all writes no colour chunk either.
    const Decoded plain = DecodeOwn(Encode(MakePixels(3, 2, 4, Fill::kRedOnBlue), 3, 2));
    ASSERT_GE(plain.chunks.size(), 3u);
    EXPECT_EQ(plain.chunks[1].type, "IDAT");
}

TEST(PngWriter, ProgressComesOnTheCallingThreadInSmallStepsAndEndsAtOne) {
    const int32_t w = 3000, h = 2000;  // about 23 strips
    const Bytes px = MakePixels(w, h, 4, Fill::kPhoto);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<double> seen;
    bool elsewhere = false;
    PngWriteOptions options;
    // The callback writes seen and elsewhere without a lock, which relies on the very rule tested
    // here: it runs on the thread that called Encode.
    options.progress = [&](double f) {
        if (std::this_thread::get_id() != caller) elsewhere = true;
        seen.push_back(f);
    };
    const Bytes png = Encode(px, w, h, options);
    EXPECT_FALSE(elsewhere) << "progress from a pool thread";
    ASSERT_GE(seen.size(), 10u);
    EXPECT_EQ(seen.back(), 1.0);
    double previous = 0.0, largestStep = 0.0;
    // Steps are measured from 0, so a late first report counts as a large step. Equal values in a
    // row are allowed, falling ones are not.
    for (double f : seen) {
        EXPECT_GE(f, previous);
        EXPECT_LE(f, 1.0);
        largestStep = std::max(largestStep, f - previous);
        previous = f;
    }
    // A loose bound, for a loaded machine: the caller reports as strips end.
    EXPECT_LT(largestStep, 0.34);
    EXPECT_TRUE(DecodeOwn(png).pixels == px);
}

TEST(PngWriter, ARefusingSinkStopsTheWriteWithItsMessage) {
    const int32_t w = 2000, h = 1000;
    const Bytes px = MakePixels(w, h, 4, Fill::kNoise);
    // Refuses the first, second and fourth call. If the writer made too few calls to reach the
    // refusal, WritePng would succeed and the check below would fail.
    for (int refuseAt : {0, 1, 3}) {
        int calls = 0, callsAfterRefusal = 0;
        // With refuseAt 1 the first call returns true and leaves calls at 1, the second returns
        // false and leaves it at 2, and any third would find 2 > 1 and be counted.
        const PngSink sink = [&](const uint8_t*, size_t) {
            if (calls > refuseAt) ++callsAfterRefusal;
            return calls++ != refuseAt;
        };
        std::string error;
        EXPECT_FALSE(WritePng(px.data(), px.size(), w, h, {}, sink, error)) << refuseAt;
        EXPECT_EQ(error, "Cannot write file") << refuseAt;
        EXPECT_EQ(callsAfterRefusal, 0) << refuseAt;
    }
    // The pieces together are exactly the file EncodePngBytes makes.
    Bytes joined;
    const PngSink append = [&](const uint8_t* data, size_t size) {
        joined.insert(joined.end(), data, data + size);
        return true;
    };
    std::string error;
    ASSERT_TRUE(WritePng(px.data(), px.size(), w, h, {}, append, error)) << error;
    EXPECT_TRUE(joined == Encode(px, w, h));
}

TEST(PngWriter, MismatchedSizesAreRefusedAndNothingIsWritten) {
    // 60 bytes, exactly right for 5 x 3 RGBA, so each case below is wrong in its own way.
    const Bytes px(5 * 3 * 4, 7);
    struct Case {
        const uint8_t* pixels;
        size_t size;
        int32_t w, h;
        PngColour colour;
    };
    // As grey, 5 x 3 needs 15 bytes, not 60. The sides -5 and -3 multiply to 15 and so match the
    // 60 bytes, which means each side's sign must be checked and not just the product. In the last
    // case 0 bytes do match 0 pixels, yet there is no image.
    const Case cases[] = {{px.data(), px.size(), 5, 3, PngColour::kGrey}, {px.data(), px.size() - 1, 5, 3, PngColour::kRgba},
                          {px.data(), px.size(), 0, 3, PngColour::kRgba}, {px.data(), px.size(), -5, -3, PngColour::kRgba},
                          {nullptr, 0, 0, 0, PngColour::kRgba}};
    for (const Case& c : cases) {
        int calls = 0;
        PngWriteOptions options;
        options.colour = c.colour;
        std::string error;
        EXPECT_FALSE(WritePng(c.pixels, c.size, c.w, c.h, options,
                              [&](const uint8_t*, size_t) { return ++calls > 0; }, error));
        EXPECT_EQ(error, "No image to save");
        EXPECT_EQ(calls, 0);
        // Marker bytes, to show that a failed call neither clears nor overwrites the output.
        Bytes png{1, 2, 3};
        EXPECT_FALSE(EncodePngBytes(c.pixels, c.size, c.w, c.h, options, png, error));
        EXPECT_EQ(png, (Bytes{1, 2, 3})) << "left alone on failure";
    }
}

// --- Debian's pngcheck and ImageMagick, when installed, on written files.

bool Have(const char* tool) {
#ifdef _WIN32
    (void)tool;
    // The check below needs a POSIX shell, so on Windows the test that asks is skipped.
    return false;
#else
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

// A file that cannot be opened gives no bytes, so the comparison with the pixels fails.
Bytes ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PngWriter, PngcheckAndImageMagickAcceptTheFiles) {
    if (!Have("pngcheck") || !Have("convert")) GTEST_SKIP() << "pngcheck or ImageMagick not installed";
    // The random number keeps test runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("quillfen_png_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const ColourDescription d = WithEverything();
    ColourDescription srgb = WithEverything();
    // Without the profile the description leads to sRGB next to gAMA and cHRM, so the tools see
    // both kinds of colour chunks.
    srgb.iccProfile.clear();
    struct Case {
        SizeCase size;
        PngColour colour;
        const ColourDescription* description;
    };
    std::vector<Case> cases;
    for (const SizeCase& s : kSizes) cases.push_back({s, PngColour::kRgba, nullptr});
    cases.push_back({{333, 257, Fill::kPhoto}, PngColour::kGrey, nullptr});
    cases.push_back({{1, 1, Fill::kRedOnBlue}, PngColour::kGrey, nullptr});
    cases.push_back({{5, 3, Fill::kRedOnBlue}, PngColour::kRgba, &d});
    cases.push_back({{64, 64, Fill::kTransparent}, PngColour::kRgba, &srgb});
    // Three strips; ImageMagick's default policy refuses sides above 16K pixels.
    cases.push_back({{16000, 40, Fill::kPhoto}, PngColour::kRgba, nullptr});
    int n = 0;
    for (const Case& c : cases) {
        const int channels = c.colour == PngColour::kRgba ? 4 : 1;
        const Bytes px = MakePixels(c.size.w, c.size.h, channels, c.size.fill);
        PngWriteOptions options;
        options.colour = c.colour;
        options.description = c.description;
        const fs::path file = dir / ("case" + std::to_string(n++) + ".png");
        {
            const Bytes png = Encode(px, c.size.w, c.size.h, options);
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before the tools open it.
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        }
        const std::string name = file.string() + " (" + std::to_string(c.size.w) + "x" + std::to_string(c.size.h) + ")";
        EXPECT_EQ(std::system(("pngcheck -q '" + file.string() + "' >/dev/null").c_str()), 0) << "pngcheck " << name;
        const fs::path raw = dir / "pixels.raw";
        // Raw formats without a header; at depth 8 they hold one byte a channel, laid out like px.
        const std::string format = channels == 4 ? "rgba:" : "gray:";
        // pixels.raw is reused by every case, so a failed convert must end the test here or the
        // comparison would read the previous case's pixels.
        ASSERT_EQ(std::system(("convert '" + file.string() + "' -depth 8 " + format + "'" + raw.string() + "' ").c_str()), 0)
            << "convert " << name;
        EXPECT_TRUE(ReadWhole(raw) == px) << "ImageMagick's pixels differ: " << name;
    }
    fs::remove_all(dir);
}

}  // namespace
