/*
 * Checks that a pixel buffer matches its stated size, and scales alpha by a soft mask in parallel,
 * leaving colour untouched.
 */
#include "engine/image.h"

#include "engine/parallel.h"

bool IsValidImage(const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    // Widened before multiplying: 32768 * 32768 * 4 is 2^32, which would wrap to 0 in 32 bits.
    uint64_t bytes = uint64_t(image.width) * uint64_t(image.height) * 4u;
    return image.pixels.size() == bytes;
}

int64_t PixelCount(const RgbaImage& image) {
    return IsValidImage(image) ? int64_t(image.width) * image.height : 0;
}

void ApplyRemovalMask(RgbaImage& image, const SoftMask& mask) {
    if (!IsValidImage(image) || int64_t(mask.size()) != PixelCount(image)) return;
    uint8_t* pixels = image.pixels.data();
    const float* m = mask.data();
    ParallelFor(PixelCount(image), 1 << 16, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            float f = 1.0f - m[i];
            // Engine masks stay in [0, 1]; anything else must not wrap the byte.
            if (!(f > 0.0f)) f = 0.0f;
            if (f > 1.0f) f = 1.0f;
            uint8_t& alpha = pixels[i * 4 + 3];
            // Adding 0.5 before truncating rounds to nearest: alpha 255 with f 0.5 gives 128.
            alpha = uint8_t(int(float(alpha) * f + 0.5f));
        }
    });
}
