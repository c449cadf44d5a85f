#include "engine/edge_bleed.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/parallel.h"

namespace {

// Rows fit in 16 bits (sides are at most 32768); this marks a column with no
// visible pixel.
constexpr uint16_t kNoRow = 0xFFFF;

// Pass 1, the nearest visible row in each pixel's column (the upper one on a
// tie), runs over fixed bands of rows so that every access is a whole row:
// a top-down sweep within each band, the rows each band hands on to the
// bands above and below it, then a bottom-up sweep that settles each pixel.
constexpr int32_t kBandRows = 64;

struct ColumnPass {
    const uint8_t* px;
    int32_t w, h;
    uint16_t* nearest;           // width * height
    std::vector<uint16_t> last;  // per band and column: last visible row in the band, then above it
    std::vector<uint16_t> first; // per band and column: first visible row in the band, then below it
};

// Top-down within band b: nearest holds the visible row at or above within
// the band, or kNoRow. Returns whether the band holds a pixel with alpha 0.
bool SweepBandDown(ColumnPass& c, int32_t b, std::vector<uint16_t>& seen) {
    const int32_t y0 = b * kBandRows, y1 = std::min(c.h, y0 + kBandRows);
    uint16_t* first = c.first.data() + int64_t(b) * c.w;
    std::fill(seen.begin(), seen.end(), kNoRow);
    std::fill(first, first + c.w, kNoRow);
    uint8_t clear = 0;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* a = c.px + int64_t(y) * c.w * 4 + 3;
        uint16_t* out = c.nearest + int64_t(y) * c.w;
        for (int32_t x = 0; x < c.w; ++x) {
            const bool visible = a[int64_t(x) * 4] != 0;
            if (visible && first[x] == kNoRow) first[x] = uint16_t(y);
            clear |= uint8_t(!visible);
            seen[size_t(x)] = visible ? uint16_t(y) : seen[size_t(x)];
            out[x] = seen[size_t(x)];
        }
    }
    std::copy(seen.begin(), seen.end(), c.last.begin() + int64_t(b) * c.w);
    return clear != 0;
}

// Turns each band's own last / first visible row into the nearest visible
// row above / below the band, for columns [x0, x1).
void CarryBetweenBands(ColumnPass& c, int32_t bands, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1; ++x) {
        uint16_t above = kNoRow;
        for (int32_t b = 0; b < bands; ++b) {
            uint16_t& v = c.last[size_t(int64_t(b) * c.w + x)];
            const uint16_t own = v;
            v = above;
            if (own != kNoRow) above = own;
        }
        uint16_t below = kNoRow;
        for (int32_t b = bands - 1; b >= 0; --b) {
            uint16_t& v = c.first[size_t(int64_t(b) * c.w + x)];
            const uint16_t own = v;
            v = below;
            if (own != kNoRow) below = own;
        }
    }
}

// Bottom-up within band b, starting from the rows carried in: each pixel
// takes the nearer of the visible rows above and below. A visible pixel's
// nearest row is its own, which is how it is told apart from here on.
void SweepBandUp(ColumnPass& c, int32_t b, std::vector<uint16_t>& seen) {
    const int32_t y0 = b * kBandRows, y1 = std::min(c.h, y0 + kBandRows);
    const uint16_t* carriedAbove = c.last.data() + int64_t(b) * c.w;
    const uint16_t* carriedBelow = c.first.data() + int64_t(b) * c.w;
    std::copy(carriedBelow, carriedBelow + c.w, seen.begin());
    for (int32_t y = y1 - 1; y >= y0; --y) {
        uint16_t* out = c.nearest + int64_t(y) * c.w;
        for (int32_t x = 0; x < c.w; ++x) {
            uint16_t above = out[x];
            if (above == uint16_t(y)) {
                seen[size_t(x)] = uint16_t(y);
                continue;
            }
            if (above == kNoRow) above = carriedAbove[x];
            const uint16_t below = seen[size_t(x)];
            if (below != kNoRow && (above == kNoRow || int32_t(below) - y < y - int32_t(above))) above = below;
            out[x] = above;
        }
    }
}

// Pass 2 on row y: the lower envelope of (x - c)² + (y - nearest(c))² over the
// columns c that hold a visible pixel (ascending), as in Meijster, Roerdink
// and Hesselink's exact distance transform. An earlier column keeps a point
// where a later one only ties it, so ties go to the leftmost column. Then
// every pixel with alpha 0 copies the colour of its nearest visible pixel.
struct RowScratch {
    std::vector<int32_t> owner, start;
    std::vector<int64_t> dy2;
};

void BleedRow(uint8_t* px, int32_t w, int32_t y, const uint16_t* nearest, const std::vector<int32_t>& columns,
              RowScratch& s) {
    uint8_t* row = px + int64_t(y) * w * 4;
    const uint16_t* near = nearest + int64_t(y) * w;
    const uint16_t self = uint16_t(y);  // the nearest row of a visible pixel is its own
    bool anyClear = false;
    for (int32_t x = 0; x < w && !anyClear; ++x) anyClear = near[x] != self;
    if (!anyClear) return;
    int32_t q = -1;
    for (const int32_t u : columns) {
        const int64_t du = int64_t(y) - near[u], du2 = du * du;
        while (q >= 0) {
            const int64_t t = s.start[size_t(q)], a = t - s.owner[size_t(q)], b = t - u;
            if (a * a + s.dy2[size_t(q)] <= b * b + du2) break;
            --q;
        }
        if (q < 0) {
            q = 0;
            s.owner[0] = u;
            s.start[0] = 0;
            s.dy2[0] = du2;
            continue;
        }
        // First x at which u is strictly nearer than the segment's owner: one
        // past where the two tie. The owner is at least as near at its start,
        // so that point is not negative and integer division floors it.
        const int64_t c = s.owner[size_t(q)];
        const int64_t from = 1 + (int64_t(u) * u - c * c + du2 - s.dy2[size_t(q)]) / (2 * (u - c));
        if (from < w) {
            ++q;
            s.owner[size_t(q)] = u;
            s.start[size_t(q)] = int32_t(from);
            s.dy2[size_t(q)] = du2;
        }
    }
    for (int32_t x = w - 1; x >= 0; --x) {
        if (near[x] != self) {
            uint8_t* p = row + int64_t(x) * 4;
            const int32_t c = s.owner[size_t(q)];
            const uint8_t* src = px + (int64_t(near[c]) * w + c) * 4;
            p[0] = src[0];
            p[1] = src[1];
            p[2] = src[2];
        }
        if (x == s.start[size_t(q)]) --q;
    }
}

}  // namespace

void BleedEdgeColours(RgbaImage& image) {
    if (!IsValidImage(image)) return;
    const int32_t w = image.width, h = image.height;
    uint8_t* px = image.pixels.data();
    std::vector<uint16_t, DefaultInitAllocator<uint16_t>> nearest(size_t(int64_t(w) * h));
    ColumnPass c{px, w, h, nearest.data(), {}, {}};
    const int32_t bands = (h + kBandRows - 1) / kBandRows;
    c.last.resize(size_t(int64_t(bands) * w));
    c.first.resize(size_t(int64_t(bands) * w));
    std::atomic<bool> anyClear{false};
    ParallelFor(bands, 1, [&](int64_t b0, int64_t b1) {
        std::vector<uint16_t> seen(static_cast<size_t>(w));
        bool clear = false;
        for (int64_t b = b0; b < b1; ++b) clear = SweepBandDown(c, int32_t(b), seen) || clear;
        if (clear) anyClear.store(true, std::memory_order_relaxed);
    });
    if (!anyClear.load()) return;
    ParallelFor(w, 256, [&](int64_t x0, int64_t x1) { CarryBetweenBands(c, bands, int32_t(x0), int32_t(x1)); });
    ParallelFor(bands, 1, [&](int64_t b0, int64_t b1) {
        std::vector<uint16_t> seen(static_cast<size_t>(w));
        for (int64_t b = b0; b < b1; ++b) SweepBandUp(c, int32_t(b), seen);
    });
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < w; ++x)
        if (nearest[size_t(x)] != kNoRow) columns.push_back(x);
    if (columns.empty()) return;
    // Each row writes only the colour of its own alpha-0 pixels and reads only
    // visible pixels, so the rows can run in any order.
    ParallelFor(h, 8, [&](int64_t y0, int64_t y1) {
        RowScratch s;
        s.owner.resize(columns.size());
        s.start.resize(columns.size());
        s.dy2.resize(columns.size());
        for (int64_t y = y0; y < y1; ++y) BleedRow(px, w, int32_t(y), nearest.data(), columns, s);
    });
}
