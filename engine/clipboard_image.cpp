/*
 * Converts images to and from the bytes of a packed bitmap or a PNG. Decoding a bitmap takes two
 * stages: ReadLayout checks the header, the limits and the byte count and fills a DibLayout, then
 * DecodeRows follows that layout without checking bounds again, so it may run only after
 * ReadLayout has succeeded. Encoding a bitmap writes one fixed form, a 124-byte header and 32-bit
 * rows. Both bitmap directions build their result in a local object and hand it over at the end,
 * so a failure leaves the caller's output as it was.
 */
#include "engine/clipboard_image.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "engine/image_formats.h"
#include "engine/image_io.h"

namespace {

constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'
constexpr uint32_t kLcsGmImages = 4;
constexpr char kNoImageToCopy[] = "No image to copy";
constexpr char kCorruptHeader[] = "Cannot read image info: corrupt bitmap header";

// Both readers assemble the value from single bytes, so p needs no alignment and the host's byte
// order has no effect.
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Returns false so that a caller can store the message and leave in one statement.
bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// One channel's bit field, and how its value widens or narrows to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    // Stays 0 for an empty mask, which ChannelValue reads as the constant 0.
    int bits = 0;
};

// False for a field whose bits are not contiguous.
bool MakeChannel(uint32_t mask, Channel& channel) {
    channel = Channel{mask, 0, 0};
    if (mask == 0) return true;
    channel.shift = std::countr_zero(mask);
    const uint32_t field = mask >> channel.shift;
    // A contiguous run shifted down to bit 0 shares no bit with its successor: 0x1F & 0x20 is 0,
    // but 0x1B & 0x1C is 0x18. A full 32-bit field wraps to 0 and passes as well.
    if ((field & (field + 1)) != 0) return false;
    channel.bits = std::popcount(field);
    return true;
}

uint8_t ChannelValue(const Channel& c, uint32_t pixel) {
    if (c.bits == 0) return 0;
    const uint32_t v = (pixel & c.mask) >> c.shift;
    // Wide fields keep their top eight bits, so a 10-bit 1023 becomes 255.
    if (c.bits >= 8) return uint8_t(v >> (c.bits - 8));
    const uint32_t top = (1u << c.bits) - 1;
    // Narrow fields are scaled with rounding so that the largest value reaches 255: for 5 bits, 31
    // gives 255 and 16 gives (4080 + 15) / 31 = 132.
    return uint8_t((v * 255 + top / 2) / top);
}

// What DecodeRows needs to find and interpret the pixels. Offsets count from the start of the
// payload, and height is positive whichever way the rows run.
struct DibLayout {
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    uint32_t bits = 0;
    uint32_t compression = 0;
    Channel red, green, blue, alpha;
    bool alphaFromMask = false;  // a V4/V5 alpha mask, or a 32-bit BI_RGB fourth byte
    bool opaqueIfAlphaAllZero = false;
    uint64_t paletteOffset = 0;
    uint32_t paletteEntries = 0;
    uint64_t pixelOffset = 0;
    uint64_t stride = 0;
};

// Fills l while it checks, so the layout is usable only when the result is true. The order
// matters: each group of fields is read after the length that covers it has been confirmed.
bool ReadLayout(const uint8_t* d, size_t n, DibLayout& l, std::string& error) {
    if (n < 4) return Fail(error, kTruncatedFile);
    l.headerSize = Le32(d);
    if (l.headerSize != kDibInfoHeaderSize && l.headerSize != kDibV4HeaderSize && l.headerSize != kDibV5HeaderSize) {
        if (l.headerSize == 12 || l.headerSize == 16 || l.headerSize == 52 || l.headerSize == 56 || l.headerSize == 64)
            return Fail(error, std::string(kUnsupportedFormat) + ": bitmap with a " + std::to_string(l.headerSize) +
                                   "-byte header");
        return Fail(error, kCorruptHeader);
    }
    // From here at least 40 bytes are present, which covers the fixed fields read below, the last
    // of them ending at byte 36.
    if (n < l.headerSize) return Fail(error, kTruncatedFile);
    const int32_t width = int32_t(Le32(d + 4));
    const int32_t height = int32_t(Le32(d + 8));
    const uint32_t planes = Le16(d + 12);
    l.bits = Le16(d + 14);
    l.compression = Le32(d + 16);
    const uint32_t coloursUsed = Le32(d + 32);
    if (planes != 1) return Fail(error, kCorruptHeader);
    if (!CheckBitmapCompression(l.compression, "bitmap", kCorruptHeader, error)) return false;
    const std::string unsupported = std::string(kUnsupportedFormat) + ": ";
    if (l.bits == 2 || l.bits == 64) return Fail(error, unsupported + std::to_string(l.bits) + "-bit bitmap");
    if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
        return Fail(error, kCorruptHeader);
    if (l.compression == kBiBitfields && l.bits != 16 && l.bits != 32) return Fail(error, kCorruptHeader);

    // A negative height stores the rows top to bottom; INT32_MIN has no positive form.
    l.topDown = height < 0;
    l.width = width;
    l.height = height < 0 ? -int64_t(height) : int64_t(height);
    // Width and height are 64-bit here and at most 2^31 in magnitude, so their product cannot
    // overflow.
    if (l.width <= 0 || l.height <= 0 || l.width > kMaxImageSide || l.height > kMaxImageSide ||
        l.width * l.height > kMaxImagePixels)
        return Fail(error, kImageLimitExceeded);

    uint64_t offset = l.headerSize;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (l.compression == kBiBitfields) {
        if (l.headerSize == kDibInfoHeaderSize) {
            // The three colour masks follow a 40-byte header; it has no alpha mask.
            if (n < offset + 12) return Fail(error, kTruncatedFile);
            for (int i = 0; i < 3; ++i) masks[i] = Le32(d + offset + 4 * i);
            offset += 12;
        } else {
            // The longer headers hold the masks inside themselves, at bytes 40 to 55, so offset
            // does not move. A zero alpha mask leaves alphaFromMask false and the image opaque.
            for (int i = 0; i < 4; ++i) masks[i] = Le32(d + 40 + 4 * i);
            l.alphaFromMask = masks[3] != 0;
        }
        // A 16-bit pixel has no bits above 0xFFFF for a mask to select.
        const uint64_t limit = l.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        for (uint32_t m : masks) {
            if (m > limit) return Fail(error, kCorruptHeader);
        }
    } else if (l.bits == 16) {
        // Five bits per channel; the top bit belongs to none of them and is ignored.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (l.bits == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
        masks[3] = 0xFF000000;
        l.alphaFromMask = true;
        l.opaqueIfAlphaAllZero = true;
    }
    if (!MakeChannel(masks[0], l.red) || !MakeChannel(masks[1], l.green) || !MakeChannel(masks[2], l.blue) ||
        !MakeChannel(masks[3], l.alpha))
        return Fail(error, kCorruptHeader);

    // The palette: every entry of the depth unless fewer are counted; deeper
    // pixels may carry a table of colours they do not use, skipped.
    if (l.bits <= 8) {
        const uint32_t most = 1u << l.bits;
        // DecodeRows copies the table into 256 slots, so this bound keeps its writes inside. A
        // count above the depth's own maximum, such as 200 at 4 bits, is accepted, and all 200
        // entries still push the pixels back.
        if (coloursUsed > 256) return Fail(error, kCorruptHeader);
        l.paletteEntries = coloursUsed == 0 ? most : coloursUsed;
    } else {
        l.paletteEntries = 0;
    }
    l.paletteOffset = offset;
    // For deeper pixels coloursUsed has no upper bound, so the product is taken in 64 bits; a huge
    // count then gives an offset beyond n and fails below instead of wrapping round.
    offset += uint64_t(l.bits <= 8 ? l.paletteEntries : coloursUsed) * 4;
    if (offset > n) return Fail(error, kTruncatedFile);
    l.pixelOffset = offset;

    const uint64_t rowBits = uint64_t(l.width) * l.bits;
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, hence a stride of 12.
    l.stride = (rowBits + 31) / 32 * 4;
    // The last row counts without its padding: with that stride and two rows, 12 + 9 = 21 bytes
    // must follow offset.
    const uint64_t needed = offset + l.stride * uint64_t(l.height - 1) + (rowBits + 7) / 8;
    if (needed > n) return Fail(error, kTruncatedFile);
    return true;
}

// Writes R, G, B, A for each pixel, top row first; out must hold width * height * 4 bytes.
void DecodeRows(const uint8_t* d, const DibLayout& l, uint8_t* out) {
    const int64_t w = l.width, h = l.height;
    std::array<std::array<uint8_t, 4>, 256> palette{};
    for (auto& entry : palette) entry = {0, 0, 0, 255};  // an index past the table shows black
    for (uint32_t i = 0; i < l.paletteEntries; ++i) {
        // Table entries are stored blue, green, red and a fourth byte, which is ignored.
        const uint8_t* q = d + l.paletteOffset + 4 * uint64_t(i);
        palette[i] = {q[2], q[1], q[0], 255};
    }
    uint32_t alphaSeen = 0;
    for (int64_t y = 0; y < h; ++y) {
        // In a bottom-up bitmap the first stored row is the bottom of the picture: with h = 3,
        // output row 0 reads stored row 2.
        const int64_t stored = l.topDown ? y : h - 1 - y;
        const uint8_t* row = d + l.pixelOffset + uint64_t(stored) * l.stride;
        uint8_t* o = out + uint64_t(y) * uint64_t(w) * 4;
        switch (l.bits) {
        case 1:
        case 4:
        case 8: {
            const uint32_t perByte = 8 / l.bits;
            const uint32_t valueMask = (1u << l.bits) - 1;
            for (int64_t x = 0; x < w; ++x, o += 4) {
                const uint32_t byte = row[x / perByte];
                // The leftmost pixel sits in the highest bits: at 4 bits per pixel, x = 0 shifts
                // by 4 and x = 1 by 0.
                const uint32_t shift = 8 - l.bits * (uint32_t(x % perByte) + 1);
                std::memcpy(o, palette[(byte >> shift) & valueMask].data(), 4);
            }
            break;
        }
        case 24:
            for (int64_t x = 0; x < w; ++x, o += 4) {
                const uint8_t* p = row + x * 3;
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
                o[3] = 255;
            }
            break;
        default: {
            // Only 16 and 32 bits arrive here, since ReadLayout refuses every depth without a case
            // of its own.
            const bool wide = l.bits == 32;
            for (int64_t x = 0; x < w; ++x, o += 4) {
                const uint32_t pixel = wide ? Le32(row + x * 4) : Le16(row + x * 2);
                o[0] = ChannelValue(l.red, pixel);
                o[1] = ChannelValue(l.green, pixel);
                o[2] = ChannelValue(l.blue, pixel);
                if (l.alphaFromMask) {
                    o[3] = ChannelValue(l.alpha, pixel);
                    // Gathers the alpha bits of the whole image; it ends at 0 only if every alpha
                    // value was 0.
                    alphaSeen |= o[3];
                } else {
                    o[3] = 255;
                }
            }
            break;
        }
        }
    }
    // This can be decided only after the last row, hence the second pass over the output. A single
    // non-zero alpha anywhere keeps all the values as read.
    if (l.opaqueIfAlphaAllZero && alphaSeen == 0) {
        const uint64_t count = uint64_t(w) * uint64_t(h);
        for (uint64_t i = 0; i < count; ++i) out[i * 4 + 3] = 255;
    }
}

}  // namespace

bool EncodeClipboardDib(const RgbaImage& image, std::vector<uint8_t>& dib, std::string& error) {
    if (!IsValidImage(image)) return Fail(error, kNoImageToCopy);
    try {
        const uint64_t w = uint64_t(image.width), h = uint64_t(image.height);
        const uint64_t pixelBytes = w * h * 4;  // at most 400 MB, so it fits the 32-bit size field
        // The zero fill matters: the header fields not set below rely on it.
        std::vector<uint8_t> out(kDibV5HeaderSize + pixelBytes, 0);
        uint8_t* hdr = out.data();
        PutLe32(hdr + 0, kDibV5HeaderSize);
        PutLe32(hdr + 4, uint32_t(image.width));
        PutLe32(hdr + 8, uint32_t(image.height));  // positive: bottom-up
        PutLe16(hdr + 12, 1);
        PutLe16(hdr + 14, 32);
        // With this header size the masks are part of the header, so the pixels start right at
        // byte 124, where ReadLayout also expects them.
        PutLe32(hdr + 16, kBiBitfields);
        PutLe32(hdr + 20, uint32_t(pixelBytes));
        // Pixels per metre (24, 28), colours used and important (32, 36) stay 0.
        PutLe32(hdr + 40, 0x00FF0000);
        PutLe32(hdr + 44, 0x0000FF00);
        PutLe32(hdr + 48, 0x000000FF);
        PutLe32(hdr + 52, 0xFF000000);
        PutLe32(hdr + 56, kLcsSrgb);
        // Endpoints and gamma (60 to 107) are unused with LCS_sRGB.
        PutLe32(hdr + 108, kLcsGmImages);
        // Profile data, profile size and reserved (112 to 123) stay 0.
        const uint8_t* src = image.pixels.data();
        for (uint64_t y = 0; y < h; ++y) {
            // Output row 0 takes the image's last row. Four bytes per pixel already make each row
            // a multiple of four, so no padding is written.
            const uint8_t* s = src + (h - 1 - y) * w * 4;
            uint8_t* o = out.data() + kDibV5HeaderSize + y * w * 4;
            for (uint64_t x = 0; x < w; ++x, s += 4, o += 4) {
                o[0] = s[2];
                o[1] = s[1];
                o[2] = s[0];
                o[3] = s[3];
            }
        }
        dib.swap(out);
        return true;
    } catch (const std::bad_alloc&) {
        return Fail(error, "Out of memory");
    }
}

bool DecodeClipboardDib(const uint8_t* bytes, size_t length, RgbaImage& image, std::string& error) {
    // A null pointer counts as an empty payload, which ReadLayout rejects as truncated before
    // reading a byte.
    if (bytes == nullptr) length = 0;
    DibLayout layout;
    if (!ReadLayout(bytes, length, layout, error)) return false;
    try {
        // Allocated only once the dimensions have passed the limits, so a corrupt header cannot
        // ask for an arbitrary size.
        RgbaImage result{int32_t(layout.width), int32_t(layout.height),
                         std::vector<uint8_t>(size_t(layout.width * layout.height * 4))};
        DecodeRows(bytes, layout, result.pixels.data());
        image = std::move(result);
        return true;
    } catch (const std::bad_alloc&) {
        return Fail(error, "Out of memory");
    }
}

bool DecodeClipboardPng(const uint8_t* bytes, size_t length, RgbaImage& image, std::string& error) {
    return DecodeImageBytes(bytes, length, image, error);
}

bool EncodeClipboardPng(const RgbaImage& image, std::vector<uint8_t>& png, std::string& error) {
    // Refused before EncodePng is called, so both clipboard encoders give the same message for an
    // invalid image.
    if (!IsValidImage(image)) return Fail(error, kNoImageToCopy);
    return EncodePng(image, png, error);
}
