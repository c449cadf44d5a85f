#include "engine/magic_wand.h"

HardMask ComputeWandMask(const RgbaImage& image, int32_t x, int32_t y, const RemovalParams& params) {
    if (!IsValidImage(image)) return {};
    HardMask mask(size_t(PixelCount(image)), 0);
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return mask;
    const int64_t i = int64_t(y) * image.width + x;
    const uint8_t* px = image.pixels.data() + i * 4;
    if (px[3] == 0) return mask;
    OkLabImage lab;
    if (params.perceptual) ComputeOkLabImage(image, lab);
    FloodSeed seed;
    seed.x = x;
    seed.y = y;
    seed.refRgb = {px[0], px[1], px[2]};
    seed.refLab = lab.empty() ? SrgbToOkLab(seed.refRgb) : lab[size_t(i)];
    std::vector<FloodSeed> seeds{seed};
    FloodFillMask(image, lab.empty() ? nullptr : &lab, params, seeds, mask);
    return mask;
}
