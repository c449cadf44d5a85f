// Automatic background removal: every border pixel seeds an 8-connected
// scanline flood fill through pixels that match a reference colour within the
// tolerance; the result is a hard mask (1 = background). The same fill serves
// the magic wand.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/colour_metrics.h"
#include "engine/image.h"
#include "engine/setting_ranges.h"

struct RemovalParams {
    int32_t tolerance = kToleranceRange.defaultValue;  // clamped into [0, 255] when used
    bool gradientAdapt = false;
    bool perceptual = false;
    bool cleanup = true;
    bool autoTolerance = false;
    int32_t colorCount = 1;     // 1 or 3
};

struct FloodSeed {
    int32_t x = 0;
    int32_t y = 0;
    Rgb8 refRgb;
    OkLab refLab{};
};

// Empty mask for an invalid image.
HardMask ComputeAutoMask(const RgbaImage& image, const RemovalParams& params);
// okLab may be null (RGB mode). Consumes seeds until empty; mask must hold width * height bytes.
void FloodFillMask(const RgbaImage& image, const OkLabImage* okLab, const RemovalParams& params,
                   std::vector<FloodSeed>& seeds, HardMask& mask);
// FloodFillMask into a new all-zero mask, with the image's OKLab colours when
// params.perceptual is set (computed here, row by row where the fill allows).
// Empty for an invalid image.
HardMask FloodFillNewMask(const RgbaImage& image, const RemovalParams& params, std::vector<FloodSeed>& seeds);
// The per-step test of the fill; t is the clamped tolerance.
bool PixelMatches(const RgbaImage& image, const OkLabImage* okLab, const RemovalParams& params, int t,
                  const HardMask& mask, int32_t x, int32_t y, const FloodSeed& ref);
