#include "engine/despeckle.h"

#include <algorithm>

#include "engine/bit_rows.h"
#include "engine/parallel.h"

void MorphologyPass(const HardMask& source, HardMask& destination, int32_t width, int32_t height, bool dilate) {
    destination.assign(source.size(), 0);
    if (width <= 0 || height <= 0 || int64_t(source.size()) != int64_t(width) * height) return;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int n = 0, s = 0;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                    ++n;
                    if (source[size_t(int64_t(ny) * width + nx)]) ++s;
                }
            }
            destination[size_t(int64_t(y) * width + x)] = dilate ? uint8_t(s > 0) : uint8_t(s == n);
        }
    }
}

namespace {

// The four passes run on rows packed 64 pixels to a word: a 3 x 3 erosion or
// dilation is separable (AND or OR of the row's neighbours, then of the rows
// above and below), and the window clipped to the image is the product of the
// clipped row and column ranges, so the result equals the per-pixel count.
constexpr uint64_t kOnes = ~uint64_t(0);

struct PackedRows {
    int32_t wordsPerRow = 0;
    uint64_t lastMask = kOnes;  // valid bits of a row's last word; padding stays 0
};

// One 3 x 3 erosion or dilation of n packed rows. Positions outside the rows
// count as set for erosion and unset for dilation, which leaves them out of
// the window; the same holds above the first row and below the last.
void MorphologyPacked(const PackedRows& g, const uint64_t* in, uint64_t* tmp, uint64_t* out, int32_t n, bool dilate) {
    const int32_t wpr = g.wordsPerRow;
    const uint64_t outside = dilate ? 0 : kOnes;
    for (int32_t r = 0; r < n; ++r) {
        const uint64_t* src = in + int64_t(r) * wpr;
        uint64_t* dst = tmp + int64_t(r) * wpr;
        uint64_t prev = outside;
        uint64_t cur = src[0] | (wpr == 1 ? (~g.lastMask & outside) : 0);
        for (int32_t k = 0; k < wpr; ++k) {
            uint64_t next = k + 1 < wpr ? src[k + 1] | (k + 1 == wpr - 1 ? (~g.lastMask & outside) : 0) : outside;
            uint64_t left = (cur << 1) | (prev >> 63);
            uint64_t right = (cur >> 1) | (next << 63);
            uint64_t v = dilate ? (cur | left | right) : (cur & left & right);
            dst[k] = k == wpr - 1 ? v & g.lastMask : v;
            prev = cur;
            cur = next;
        }
    }
    for (int32_t r = 0; r < n; ++r) {
        const uint64_t* mid = tmp + int64_t(r) * wpr;
        const uint64_t* up = r > 0 ? mid - wpr : nullptr;
        const uint64_t* down = r + 1 < n ? mid + wpr : nullptr;
        uint64_t* dst = out + int64_t(r) * wpr;
        for (int32_t k = 0; k < wpr; ++k) {
            uint64_t a = up ? up[k] : outside, b = down ? down[k] : outside;
            dst[k] = dilate ? (a | mid[k] | b) : (a & mid[k] & b);
        }
    }
}

// Each row band is cleaned on its own copy with four rows of margin on either
// side: a pass spoils at most one row at a copy's cut edge, so after four
// passes the band's own rows are exact.
constexpr int32_t kMargin = 4;

}  // namespace

void DespecklePacked(const std::vector<uint64_t>& packed, int32_t width, int32_t height, HardMask& mask) {
    if (width <= 0 || height <= 0 || int64_t(packed.size()) != int64_t(WordsPerRow(width)) * height) return;
    PackedRows g;
    g.wordsPerRow = WordsPerRow(width);
    if (width % 64) g.lastMask = (uint64_t(1) << (width % 64)) - 1;
    const int64_t wpr = g.wordsPerRow;
    mask.resize(size_t(int64_t(width) * height));
    ParallelFor(height, 64, [&](int64_t y0, int64_t y1) {
        const int64_t g0 = std::max<int64_t>(0, y0 - kMargin), g1 = std::min<int64_t>(height, y1 + kMargin);
        const int32_t n = int32_t(g1 - g0);
        const size_t words = size_t(n * wpr);
        std::vector<uint64_t> a(packed.begin() + g0 * wpr, packed.begin() + g1 * wpr), b(words), tmp(words);
        MorphologyPacked(g, a.data(), tmp.data(), b.data(), n, false);
        MorphologyPacked(g, b.data(), tmp.data(), a.data(), n, true);
        MorphologyPacked(g, a.data(), tmp.data(), b.data(), n, true);
        MorphologyPacked(g, b.data(), tmp.data(), a.data(), n, false);
        uint8_t* out = mask.data();
        for (int64_t y = y0; y < y1; ++y) UnpackRow(a.data() + (y - g0) * wpr, width, out + y * width);
    });
}

void DespeckleMask(HardMask& mask, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || int64_t(mask.size()) != int64_t(width) * height) return;
    const int64_t wpr = WordsPerRow(width);
    std::vector<uint64_t> packed(size_t(wpr * height));
    ParallelFor(height, 32, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) PackRow(mask.data() + y * width, width, packed.data() + y * wpr);
    });
    DespecklePacked(packed, width, height, mask);
}
