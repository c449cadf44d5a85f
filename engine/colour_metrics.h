// Colour distances (per-channel RGB and OKLab), the shared tolerance scale, and
// background estimation from the image border: median colour, auto tolerance
// and k-means clusters of border colours. Power and cube root are computed
// correctly rounded by our own code, so results match bit for bit everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image.h"

struct Rgb8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

// A plain value: OkLab{} is zero, a declared OkLab is unset.
struct OkLab {
    float L;
    float a;
    float b;
};

// Sized without values, an OKLab image is left unset, so a 100 MP image
// (1.2 GB) is first touched by the threads that fill it, not zeroed by one.
using OkLabImage = std::vector<OkLab, DefaultInitAllocator<OkLab>>;

float SrgbToLinear(uint8_t c);
OkLab SrgbToOkLab(Rgb8 c);
float OkLabDistance(OkLab p, OkLab q);
// Correctly rounded single-precision cube root (exposed for tests and kernels).
float CubeRootCorrect(float x);
// width * height OKLab values; alpha is ignored. Empty for an invalid image.
void ComputeOkLabImage(const RgbaImage& image, OkLabImage& out);
OkLabImage ComputeOkLabImage(const RgbaImage& image);
// float(T) / 255 * 0.4 with T clamped into [0, 255].
float ToleranceToOkLab(int tolerance);
// Pointers to the first byte of each border pixel, in the fixed border order.
std::vector<const uint8_t*> CollectBorderPixels(const RgbaImage& image);
Rgb8 EstimateBackgroundColor(const RgbaImage& image);
int EstimateAutoTolerance(const RgbaImage& image);
std::vector<OkLab> ClusterBorderColors(const RgbaImage& image, int k);
