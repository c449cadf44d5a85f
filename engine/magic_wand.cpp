/*
 * Turns one click into a single flood seed, its position and colour, and leaves the region search
 * to FloodFillNewMask.
 */
#include "engine/magic_wand.h"

HardMask ComputeWandMask(const RgbaImage& image, int32_t x, int32_t y, const RemovalParams& params) {
    if (!IsValidImage(image)) return {};
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return HardMask(size_t(PixelCount(image)), 0);
    // Widening y first keeps the offset in 64 bits; at width 100, (3, 2) starts at byte 812.
    const uint8_t* px = image.pixels.data() + (int64_t(y) * image.width + x) * 4;
    if (px[3] == 0) return HardMask(size_t(PixelCount(image)), 0);
    // The clicked pixel's OKLab entry is SrgbToOkLab of its colour.
    FloodSeed seed;
    seed.x = x;
    seed.y = y;
    seed.refRgb = {px[0], px[1], px[2]};
    seed.refLab = SrgbToOkLab(seed.refRgb);
    std::vector<FloodSeed> seeds{seed};
    // Only these three settings reach the fill; other fields stay as default-initialised.
    RemovalParams p;
    p.tolerance = params.tolerance;
    p.gradientAdapt = params.gradientAdapt;
    p.perceptual = params.perceptual;
    return FloodFillNewMask(image, p, seeds);
}
