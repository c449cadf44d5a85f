/*
 * Resamples a picture to a square and derives the two byte layouts a Windows icon is built from.
 * Scaling works out one source range per output column and row, then averages each block where
 * they cross. The two converters do not depend on the scaling or on each other, and take any valid
 * image.
 */
#include "canvas/hand_image.h"

#include <algorithm>

namespace {

// Half-open range of source indices.
struct Span {
    int32_t begin;
    int32_t end;
};

// Source index range for output index i of size, over a source of n.
Span BlockSpan(int32_t i, int32_t size, int32_t n) {
    // The product is taken in 64 bits so it cannot overflow. With n = 64 and size 128, i = 4 gives
    // begin 2 and next 2; raising the end to 3 keeps the block from being empty. It never passes
    // n, because begin is at most n - 1.
    const int32_t begin = int32_t(int64_t(i) * n / size);
    const int32_t next = int32_t(int64_t(i + 1) * n / size);
    return {begin, std::max(begin + 1, next)};
}

}  // namespace

RgbaImage ScaleHandPicture(const RgbaImage& picture, int32_t size) {
    if (!IsValidImage(picture)) return {};
    const int32_t w = picture.width;
    const int32_t h = picture.height;
    // A picture that is not square always goes on to be stretched to the square.
    if (size <= 0 || (size == w && size == h)) return picture;

    RgbaImage out;
    out.width = size;
    out.height = size;
    out.pixels.resize(size_t(size) * size_t(size) * 4);
    std::vector<Span> columns(static_cast<size_t>(size));
    std::vector<Span> rows(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
        columns[size_t(i)] = BlockSpan(i, size, w);
        rows[size_t(i)] = BlockSpan(i, size, h);
    }
    uint8_t* dst = out.pixels.data();
    for (int32_t oy = 0; oy < size; ++oy) {
        const Span rs = rows[size_t(oy)];
        for (int32_t ox = 0; ox < size; ++ox, dst += 4) {
            const Span cs = columns[size_t(ox)];
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int32_t y = rs.begin; y < rs.end; ++y) {
                const uint8_t* src = picture.pixels.data() + (size_t(y) * size_t(w) + size_t(cs.begin)) * 4;
                for (int32_t x = cs.begin; x < cs.end; ++x, src += 4) {
                    for (int c = 0; c < 4; ++c) sum[c] += src[c];
                }
            }
            // Spans hold at least one index each, so the divisor is at least 1.
            const uint32_t count = uint32_t(rs.end - rs.begin) * uint32_t(cs.end - cs.begin);
            for (int c = 0; c < 4; ++c) dst[c] = uint8_t(sum[c] / count);
        }
    }
    return out;
}

// Rounds up to whole 32-bit words: width 32 gives 4 bytes, width 33 gives 8.
int32_t IconMaskStride(int32_t width) { return (width + 31) / 32 * 4; }

std::vector<uint8_t> IconMaskBits(const RgbaImage& image) {
    if (!IsValidImage(image)) return {};
    const int32_t stride = IconMaskStride(image.width);
    std::vector<uint8_t> bits(size_t(stride) * size_t(image.height), 0);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.pixels.data() + size_t(y) * size_t(image.width) * 4;
        uint8_t* row = bits.data() + size_t(y) * size_t(stride);
        for (int32_t x = 0; x < image.width; ++x) {
            // Pixel 10 sets bit 0x80 >> 2 = 0x20 of byte 1. Partly transparent pixels keep a 0
            // bit, as do the padding bits.
            if (src[size_t(x) * 4 + 3] == 0) row[x / 8] |= uint8_t(0x80u >> (x % 8));
        }
    }
    return bits;
}

std::vector<uint8_t> IconColourBytes(const RgbaImage& image) {
    if (!IsValidImage(image)) return {};
    std::vector<uint8_t> bgra(image.pixels.size());
    for (size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i + 0] = image.pixels[i + 2];
        bgra[i + 1] = image.pixels[i + 1];
        bgra[i + 2] = image.pixels[i + 0];
        bgra[i + 3] = image.pixels[i + 3];
    }
    return bgra;
}
