// Half-open pixel rectangles, in image pixels (dirty areas of brush strokes,
// undo records, partial bitmap uploads) or in window pixels (the chrome's
// layout, as a Win32 RECT holds them).
#pragma once

#include <algorithm>
#include <cstdint>

// Columns x0..x1-1 and rows y0..y1-1; empty when x1 <= x0 or y1 <= y0.
struct PixelRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

inline bool IsEmptyRect(const PixelRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }
inline bool ContainsPoint(const PixelRect& r, int32_t x, int32_t y) {
    return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
}
inline int32_t RectWidth(const PixelRect& r) { return r.x1 - r.x0; }
inline int32_t RectHeight(const PixelRect& r) { return r.y1 - r.y0; }

inline bool operator==(const PixelRect& a, const PixelRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// The bounding box of both; an empty side contributes nothing.
inline PixelRect UnionRect(const PixelRect& r, const PixelRect& s) {
    if (IsEmptyRect(r)) return s;
    if (IsEmptyRect(s)) return r;
    return {std::min(r.x0, s.x0), std::min(r.y0, s.y0), std::max(r.x1, s.x1), std::max(r.y1, s.y1)};
}

// Clipped to [0, width) x [0, height); may come out empty.
inline PixelRect ClipRect(const PixelRect& r, int32_t width, int32_t height) {
    return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width), std::min(r.y1, height)};
}

// (x1 - x0) * (y1 - y0) in 64 bits; 0 for an empty rectangle.
inline int64_t RectArea(const PixelRect& r) {
    return IsEmptyRect(r) ? 0 : int64_t(r.x1 - r.x0) * int64_t(r.y1 - r.y0);
}
