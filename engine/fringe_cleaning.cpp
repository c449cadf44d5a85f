/*
 * Recomputes the colour of partly transparent pixels in place and in parallel, against one
 * background estimate taken before any pixel changes; alpha is left alone.
 */
#include "engine/fringe_cleaning.h"

#include "engine/colour_metrics.h"
#include "engine/parallel.h"

namespace {

uint8_t Unblend(uint8_t c, float bg, float a, float oneMinusA) {
    // Solves c = v * a + bg * (1 - a) for v: c 200 over bg 255 at a 0.5 gives 145.
    const float v = (float(c) - bg * oneMinusA) / a;
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    return uint8_t(v);
}

}  // namespace

void CleanColorFringe(RgbaImage& image) {
    if (!IsValidImage(image)) return;
    const Rgb8 bg = EstimateBackgroundColor(image);
    const float bgR = float(bg.r), bgG = float(bg.g), bgB = float(bg.b);
    uint8_t* px = image.pixels.data();
    ParallelFor(PixelCount(image), 16384, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) {
            uint8_t* p = px + i * 4;
            const uint8_t alpha = p[3];
            // Alpha 0 would divide by zero, and at 255 no background shows through.
            if (alpha == 0 || alpha == 255) continue;
            const float a = float(alpha) / 255.0f;
            const float oneMinusA = 1.0f - a;
            p[0] = Unblend(p[0], bgR, a, oneMinusA);
            p[1] = Unblend(p[1], bgG, a, oneMinusA);
            p[2] = Unblend(p[2], bgB, a, oneMinusA);
        }
    });
}
