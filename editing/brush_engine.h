// Soft round dabs that erase alpha or restore it towards the alpha as loaded.
// Only alpha bytes change; callers learn what changed from the dirty rectangle,
// which every dab widens by its whole clipped box. All arithmetic is float.
#pragma once

#include <cstdint>

#include "editing/document.h"
#include "engine/pixel_rect.h"

struct BrushParams {
    float radius = 16.0f;   // image pixels; 0 or less paints nothing
    float hardness = 0.8f;  // 0..1, fraction of the radius painted at full strength
};

enum class BrushMode { Erase, Restore };

// t clamped to [0, 1], then t * t * (3 - 2t).
float Smoothstep(float t);
// Strength in [0, 1] at distance d from the centre.
float DabWeight(float d, float radius, float hardness);

// The box StampDab changes and adds to the dirty rectangle: the dab's bounding
// box clipped to the image; empty when the dab would do nothing.
PixelRect DabBox(const Document& doc, float cx, float cy, const BrushParams& brush);
// One dab centred at (cx, cy) in image coordinates (pixel centres at +0.5).
// Restore moves alpha towards sourcePixels' alpha, or towards 255 when
// sourcePixels does not match the image in size.
void StampDab(Document& doc, float cx, float cy, const BrushParams& brush, BrushMode mode, PixelRect& dirty);
// Dabs from A to B inclusive, spaced max(0.3 * radius, 1) apart.
void StampSegment(Document& doc, float xA, float yA, float xB, float yB, const BrushParams& brush,
                  BrushMode mode, PixelRect& dirty);

// The dabs of a segment from A: dab i (first <= i <= last) lies at
// A + (i / steps) * (dx, dy). Dabs too far outside the image to touch it are
// left out of first..last; none at all when last < first.
struct SegmentDabs {
    int64_t first = 0;
    int64_t last = -1;
    int64_t steps = 1;
    float dx = 0.0f;
    float dy = 0.0f;
};
SegmentDabs PlanSegmentDabs(const Document& doc, float xA, float yA, float xB, float yB, const BrushParams& brush);

// Calls dab(cx, cy) for each dab StampSegment stamps, in the same order.
template <typename Dab>
void ForEachSegmentDab(const Document& doc, float xA, float yA, float xB, float yB, const BrushParams& brush,
                       Dab&& dab) {
    const SegmentDabs s = PlanSegmentDabs(doc, xA, yA, xB, yB, brush);
    for (int64_t i = s.first; i <= s.last; ++i) {
        const float t = float(i) / float(s.steps);
        dab(xA + t * s.dx, yA + t * s.dy);
    }
}
// Number of dabs StampSegment places for a segment of this length.
int64_t SegmentDabCount(float length, float radius);
