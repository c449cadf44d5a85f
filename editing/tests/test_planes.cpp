/*
 * Computes alpha planes, one byte per pixel in row order, from their arguments alone, so equal
 * arguments give equal planes and tests can rebuild them at will.
 */
#include "editing/tests/test_planes.h"

#include <algorithm>
#include <cmath>

std::vector<uint8_t> NoisePlane(int32_t width, int32_t height, uint64_t seed) {
    std::vector<uint8_t> plane(size_t(width) * size_t(height));
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < plane.size(); ++i) {
        // splitmix64
        s += 0x9E3779B97F4A7C15ull;
        uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        plane[i] = uint8_t(z ^ (z >> 31));
    }
    return plane;
}

std::vector<uint8_t> CutOutPlane(int32_t width, int32_t height, int variant) {
    std::vector<uint8_t> plane(size_t(width) * size_t(height));
    // Each variant step moves the centre right by 2% of the width; variant also shifts the phase
    // of the outline's waves.
    const float cx = width * (0.48f + 0.02f * variant), cy = height * 0.52f;
    const float radius = 0.36f * float(std::min(width, height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            const float angle = std::atan2(dy, dx);
            const float outline =
                radius * (1.0f + 0.12f * std::sin(5.0f * angle + variant) + 0.05f * std::sin(17.0f * angle));
            float inside = outline - std::sqrt(dx * dx + dy * dy);  // about pixels from the outline
            // Two holes through the subject.
            const float hole1 = std::hypot(dx - radius * 0.3f, dy + radius * 0.2f) - radius * 0.12f;
            const float hole2 = std::hypot(dx + radius * 0.35f, dy - radius * 0.25f) - radius * 0.07f;
            // Both hole distances are negative inside the hole, so the minimum is positive only
            // within the outline and outside both holes.
            inside = std::min(inside, std::min(hole1, hole2));
            // A ramp three pixels wide: -1.5 gives 0, the outline itself 128 and +1.5 gives 255.
            const float t = std::clamp((inside + 1.5f) / 3.0f, 0.0f, 1.0f);
            plane[size_t(y) * width + x] = uint8_t(std::lround(t * 255.0f));
        }
    }
    return plane;
}
