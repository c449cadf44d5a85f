#include "editing/brush_engine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

bool IsValidDocument(const Document& doc) { return IsValidImage(doc.image); }

// alpha / 255 for every byte, exactly as the division gives it.
const std::array<float, 256>& AlphaFractions() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = float(i) / 255.0f;
        return t;
    }();
    return table;
}

// floor/ceil results clamped into [0, limit] before truncation, so centres far
// outside the image (or huge radii) never overflow the conversion.
int32_t ClampToSide(float v, int32_t limit) {
    if (!(v > 0.0f)) return 0;
    if (v >= float(limit)) return limit;
    return int32_t(v);
}

// Rounds halves away from zero like std::round, without the library call:
// for v >= 0, trunc(2v) is exact and (trunc(2v) + 1) / 2 is the rounded value.
uint8_t ToAlphaByte(float n) {
    const float v = std::clamp(n, 0.0f, 1.0f) * 255.0f;
    return uint8_t((int(v * 2.0f) + 1) >> 1);
}

// Largest float q with sqrt(q) <= limit (strict: < limit). sqrt is correctly
// rounded and monotonic, so sqrt(d2) passes the test exactly when d2 <= q.
float LargestSquareWithRoot(float limit, bool strict) {
    auto passes = [&](float q) { return strict ? std::sqrt(q) < limit : std::sqrt(q) <= limit; };
    float q = limit * limit;
    while (q > 0.0f && !passes(q)) q = std::nextafter(q, 0.0f);
    if (!passes(q)) return -1.0f;
    for (;;) {
        const float next = std::nextafter(q, INFINITY);
        if (next == q || !passes(next)) return q;
        q = next;
    }
}

}  // namespace

float Smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float DabWeight(float d, float radius, float hardness) {
    if (d >= radius) return 0.0f;
    const float inner = radius * hardness;
    if (d <= inner) return 1.0f;
    if (radius - inner <= 0.000001f) return 1.0f;
    return Smoothstep((radius - d) / (radius - inner));
}

namespace {

// Squared distances up to this get DabWeight 1 without taking the root: the
// pixels DabWeight gives full strength (inside the hard core, or anywhere for
// a hard brush) and does not first reject as lying at or beyond the radius.
float FullStrengthMaxSquare(float r, float h) {
    const float insideRadius = LargestSquareWithRoot(r, true);
    const float inner = r * h;
    if (r - inner <= 0.000001f) return insideRadius;
    if (!(inner >= 0.0f)) return -1.0f;
    return std::min(insideRadius, LargestSquareWithRoot(inner, false));
}

int32_t ClampSpan(double v, int32_t lo, int32_t hi) {
    if (!(v > double(lo))) return lo;
    if (v >= double(hi)) return hi;
    return int32_t(v);
}

}  // namespace

PixelRect DabBox(const Document& doc, float cx, float cy, const BrushParams& brush) {
    const float r = brush.radius;
    if (!IsValidDocument(doc) || !(r > 0.0f) || !std::isfinite(r) || std::isnan(brush.hardness) ||
        !std::isfinite(cx) || !std::isfinite(cy)) {
        return {};
    }
    const RgbaImage& image = doc.image;
    PixelRect box;
    box.x0 = ClampToSide(std::floor(cx - r), image.width);
    box.y0 = ClampToSide(std::floor(cy - r), image.height);
    box.x1 = ClampToSide(std::ceil(cx + r) + 1.0f, image.width);
    box.y1 = ClampToSide(std::ceil(cy + r) + 1.0f, image.height);
    if (IsEmptyRect(box)) return {};
    return box;
}

void StampDab(Document& doc, float cx, float cy, const BrushParams& brush, BrushMode mode, PixelRect& dirty) {
    const PixelRect box = DabBox(doc, cx, cy, brush);
    if (IsEmptyRect(box)) return;
    NotePixelsChanged(doc);
    RgbaImage& image = doc.image;
    const bool useSource = mode == BrushMode::Restore && doc.sourcePixels.size() == image.pixels.size();
    const float r = brush.radius;

    const std::array<float, 256>& fraction = AlphaFractions();
    const float r2 = r * r;
    const float h = brush.hardness;
    const float coreMax = FullStrengthMaxSquare(r, h);
    // Float rounding of the squared distances is far below this margin, so the
    // per-row spans never leave out a pixel the exact test would take.
    const double spanMargin = 2.0 + 1e-5 * (std::fabs(double(cx)) + double(r));
    const size_t stride = size_t(image.width) * 4;
    for (int32_t y = box.y0; y < box.y1; ++y) {
        const float dy = (float(y) + 0.5f) - cy;
        const float dy2 = dy * dy;
        if (dy2 >= r2) continue;
        const double halfWidth = std::sqrt(double(r2) - double(dy2));
        const int32_t xs = ClampSpan(std::floor(cx - 0.5 - halfWidth - spanMargin), box.x0, box.x1);
        const int32_t xe = ClampSpan(std::ceil(cx - 0.5 + halfWidth + spanMargin), box.x0, box.x1);
        uint8_t* row = image.pixels.data() + size_t(y) * stride;
        const uint8_t* sourceRow = useSource ? doc.sourcePixels.data() + size_t(y) * stride : nullptr;
        // x + 0.5 stays exact in float (sides are at most 32768), so stepping
        // the centre by 1 gives the same value as converting each x.
        float centreX = float(xs) + 0.5f;
        for (int32_t x = xs; x < xe; ++x, centreX += 1.0f) {
            const float dx = centreX - cx;
            const float d2 = dx * dx + dy2;
            if (d2 >= r2) continue;
            float w = 1.0f;
            if (d2 > coreMax) {
                w = DabWeight(std::sqrt(d2), r, h);
                if (w <= 0.0f) continue;
            }
            uint8_t& alpha = row[size_t(x) * 4 + 3];
            const float a = fraction[alpha];
            float n;
            if (mode == BrushMode::Erase) {
                n = (1.0f - w) * a;
            } else if (sourceRow) {
                const float s = fraction[sourceRow[size_t(x) * 4 + 3]];
                n = (s - a) * w + a;
            } else {
                n = (1.0f - a) * w + a;
            }
            alpha = ToAlphaByte(n);
        }
    }
    dirty = IsEmptyRect(dirty) ? box : UnionRect(dirty, box);
}

namespace {

float SegmentSpacing(float radius) { return std::max(0.3f * radius, 1.0f); }

// Far beyond any segment a pointer can draw; keeps the conversion defined.
constexpr float kMaxSegmentSteps = 2147483648.0f;

int64_t SegmentSteps(float length, float spacing) {
    const float steps = std::min(std::ceil(length / spacing), kMaxSegmentSteps);
    return steps < 1.0f ? 1 : int64_t(steps);
}

// Clips the parameter range [t0, t1] of p + t * d to lo <= p + t * d <= hi.
bool ClipParam(double p, double d, double lo, double hi, double& t0, double& t1) {
    if (d == 0.0) return p >= lo && p <= hi;
    double a = (lo - p) / d;
    double b = (hi - p) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
}

}  // namespace

int64_t SegmentDabCount(float length, float radius) {
    if (!(length >= 0.0f) || !std::isfinite(length)) return 0;
    return SegmentSteps(length, SegmentSpacing(radius)) + 1;
}

SegmentDabs PlanSegmentDabs(const Document& doc, float xA, float yA, float xB, float yB, const BrushParams& brush) {
    SegmentDabs plan;
    const float r = brush.radius;
    if (!IsValidDocument(doc) || !(r > 0.0f) || !std::isfinite(r)) return plan;
    const float dx = xB - xA;
    const float dy = yB - yA;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(length)) return plan;
    const int64_t steps = SegmentSteps(length, SegmentSpacing(r));

    // Dabs whose box misses the image change nothing, so only the part of the
    // segment near the image is walked; a wild pointer position cannot stall.
    const double margin = double(r) + 2.0;
    double t0 = 0.0;
    double t1 = 1.0;
    if (!ClipParam(xA, dx, -margin, doc.image.width + margin, t0, t1) ||
        !ClipParam(yA, dy, -margin, doc.image.height + margin, t0, t1)) {
        return plan;
    }
    plan.first = std::max<int64_t>(0, int64_t(std::floor(t0 * double(steps))) - 1);
    plan.last = std::min<int64_t>(steps, int64_t(std::ceil(t1 * double(steps))) + 1);
    plan.steps = steps;
    plan.dx = dx;
    plan.dy = dy;
    return plan;
}

void StampSegment(Document& doc, float xA, float yA, float xB, float yB, const BrushParams& brush,
                  BrushMode mode, PixelRect& dirty) {
    ForEachSegmentDab(doc, xA, yA, xB, yB, brush,
                      [&](float cx, float cy) { StampDab(doc, cx, cy, brush, mode, dirty); });
}
