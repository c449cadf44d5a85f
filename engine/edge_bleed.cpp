#include "engine/edge_bleed.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/parallel.h"

namespace {

// Rows fit in 16 bits (sides are at most 32768); this marks a column with no
// visible pixel.
constexpr uint16_t kNoRow = 0xFFFF;

// Pass 1 over columns [x0, x1): nearest[y * w + x] becomes the row of the
// visible pixel nearest to (x, y) in column x (the upper one on a tie), or
// kNoRow. Returns whether the columns hold a pixel with alpha 0.
bool NearestRowsInColumns(const uint8_t* px, int32_t w, int32_t h, int32_t x0, int32_t x1, uint16_t* nearest) {
    const int32_t n = x1 - x0;
    std::vector<uint16_t> seen(size_t(n), kNoRow);
    bool anyClear = false;
    for (int32_t y = 0; y < h; ++y) {  // the nearest visible row at or above
        const uint8_t* a = px + (int64_t(y) * w + x0) * 4 + 3;
        uint16_t* out = nearest + int64_t(y) * w + x0;
        for (int32_t i = 0; i < n; ++i) {
            if (a[i * 4]) seen[size_t(i)] = uint16_t(y);
            else anyClear = true;
            out[i] = seen[size_t(i)];
        }
    }
    if (!anyClear) return false;
    std::fill(seen.begin(), seen.end(), kNoRow);
    for (int32_t y = h - 1; y >= 0; --y) {  // against the nearest at or below; the upper wins a tie
        const uint8_t* a = px + (int64_t(y) * w + x0) * 4 + 3;
        uint16_t* out = nearest + int64_t(y) * w + x0;
        for (int32_t i = 0; i < n; ++i) {
            if (a[i * 4]) {
                seen[size_t(i)] = uint16_t(y);
                continue;
            }
            const uint16_t below = seen[size_t(i)], above = out[i];
            if (below == kNoRow) continue;
            if (above == kNoRow || int32_t(below) - y < y - int32_t(above)) out[i] = below;
        }
    }
    return true;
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
    bool anyClear = false;
    for (int32_t x = 0; x < w && !anyClear; ++x) anyClear = row[int64_t(x) * 4 + 3] == 0;
    if (!anyClear) return;
    const uint16_t* near = nearest + int64_t(y) * w;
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
        uint8_t* p = row + int64_t(x) * 4;
        if (p[3] == 0) {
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
    std::atomic<bool> anyClear{false};
    ParallelFor(w, 64, [&](int64_t x0, int64_t x1) {
        if (NearestRowsInColumns(px, w, h, int32_t(x0), int32_t(x1), nearest.data()))
            anyClear.store(true, std::memory_order_relaxed);
    });
    if (!anyClear.load()) return;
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
