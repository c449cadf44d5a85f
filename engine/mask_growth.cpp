#include "engine/mask_growth.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/bit_rows.h"
#include "engine/parallel.h"

int32_t DiskHalfWidth(int32_t r, int32_t dy) {
    const int64_t rest = int64_t(r) * r - int64_t(dy) * dy;
    if (r < 0 || rest < 0) return -1;
    int32_t h = 0;
    while (int64_t(h + 1) * (h + 1) <= rest) ++h;
    return h;
}

namespace {

// The disk is the union of its rows, a horizontal run of half-width
// DiskHalfWidth(r, dy) on row dy; so a dilation is the OR, over the 2r + 1
// rows around, of each row dilated horizontally by its run's half-width. On
// rows packed 64 pixels to a word both are a few word operations per 64
// pixels. Erosion is the complement of the dilation of the complement: an
// outside position is then unset in the complement, which leaves it out of
// the window exactly as for dilation.

// in dilated by one pixel to either side; padding bits stay clear.
void DilateRowByOne(const uint64_t* in, uint64_t* out, int32_t wpr, uint64_t lastMask) {
    uint64_t prev = 0, cur = in[0];
    for (int32_t k = 0; k < wpr; ++k) {
        const uint64_t next = k + 1 < wpr ? in[k + 1] : 0;
        out[k] = cur | (cur << 1) | (prev >> 63) | (cur >> 1) | (next << 63);
        prev = cur;
        cur = next;
    }
    out[wpr - 1] &= lastMask;
}

}  // namespace

void GrowShrinkPackedRows(const uint64_t* packed, int32_t width, int32_t height, int32_t radius, int32_t y0,
                          int32_t y1, uint8_t* out) {
    if (y0 >= y1) return;
    const int32_t wpr = WordsPerRow(width);
    if (radius == 0) {
        for (int32_t y = y0; y < y1; ++y) UnpackRow(packed + int64_t(y) * wpr, width, out + int64_t(y - y0) * width);
        return;
    }
    const bool erode = radius < 0;
    const int32_t r = std::abs(radius);
    const uint64_t lastMask = width % 64 ? (uint64_t(1) << (width % 64)) - 1 : ~uint64_t(0);

    // A ring of the 2r + 1 source rows around the output row; each slot holds
    // its row dilated horizontally by 0, 1, ..., r pixels.
    const int32_t slots = 2 * r + 1;
    const int64_t slotWords = int64_t(r + 1) * wpr;
    std::vector<uint64_t> ring(size_t(slots * slotWords));
    std::vector<uint64_t> acc(static_cast<size_t>(wpr));
    std::vector<int32_t> halfWidth(static_cast<size_t>(slots));
    for (int32_t dy = -r; dy <= r; ++dy) halfWidth[size_t(dy + r)] = DiskHalfWidth(r, dy);

    auto load = [&](int32_t sy) {
        uint64_t* slot = ring.data() + int64_t(sy % slots) * slotWords;
        const uint64_t* src = packed + int64_t(sy) * wpr;
        if (erode) {
            for (int32_t k = 0; k < wpr; ++k) slot[k] = ~src[k];
            slot[wpr - 1] &= lastMask;
        } else {
            std::copy(src, src + wpr, slot);
        }
        for (int32_t h = 1; h <= r; ++h) DilateRowByOne(slot + int64_t(h - 1) * wpr, slot + int64_t(h) * wpr, wpr, lastMask);
    };

    for (int32_t sy = std::max(0, y0 - r); sy < std::min(height, y0 + r); ++sy) load(sy);
    for (int32_t y = y0; y < y1; ++y) {
        if (y + r < height) load(y + r);
        std::fill(acc.begin(), acc.end(), 0);
        for (int32_t sy = std::max(0, y - r); sy <= std::min(height - 1, y + r); ++sy) {
            const uint64_t* row = ring.data() + int64_t(sy % slots) * slotWords + int64_t(halfWidth[size_t(sy - y + r)]) * wpr;
            for (int32_t k = 0; k < wpr; ++k) acc[size_t(k)] |= row[k];
        }
        if (erode)
            for (uint64_t& v : acc) v = ~v;
        UnpackRow(acc.data(), width, out + int64_t(y - y0) * width);
    }
}

void GrowShrinkMask(HardMask& mask, int32_t width, int32_t height, int32_t radius) {
    if (width <= 0 || height <= 0 || int64_t(mask.size()) != int64_t(width) * height) return;
    radius = std::clamp(radius, kGrowRange.minValue, kGrowRange.maxValue);
    if (radius == 0) return;
    const int64_t wpr = WordsPerRow(width);
    std::vector<uint64_t> packed(size_t(wpr * height));
    ParallelFor(height, 32, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) PackRow(mask.data() + y * width, width, packed.data() + y * wpr);
    });
    // Each band reads only the packed copy, so it may overwrite its own rows of the mask.
    ParallelFor(height, 16, [&](int64_t y0, int64_t y1) {
        GrowShrinkPackedRows(packed.data(), width, height, radius, int32_t(y0), int32_t(y1), mask.data() + y0 * width);
    });
}
