/*
 * Converts straight RGBA into premultiplied BGRA for drawing. Each build first resolves which
 * pixels and mask apply, then checks the rectangle, then runs the same row loop, either directly
 * or in chunks of rows spread over threads. Source, mask and buffer are whole-image arrays
 * addressed by the same row and column, so a partial rebuild writes in place and leaves the rest
 * of the buffer alone.
 */
#include "canvas/display_pixels.h"

#include <algorithm>

#include "engine/parallel.h"

namespace {

// Adding 127 rounds to nearest: c = 3, a = 128 gives 511 / 255 = 2, where 384 / 255 would give 1.
// At a = 255 the colour comes back unchanged.
inline uint8_t Premultiply(uint32_t c, uint32_t a) { return uint8_t((c * a + 127u) / 255u); }

// The alpha the preview leaves on screen, truncated.
inline uint32_t MaskedAlpha(uint32_t alpha, float mask) {
    float keep = 1.0f - mask;
    if (!(keep > 0.0f)) return 0;  // also catches NaN
    // A mask value of 0 or below leaves alpha as it is, so the result cannot exceed the input.
    // Otherwise a mask of 0.25 over alpha 255 gives 191.25, stored as 191.
    if (keep >= 1.0f) return alpha;
    return uint32_t(keep * float(alpha));
}

void FillRows(const uint8_t* rgba, const float* mask, int32_t width, int32_t x0, int32_t x1, int64_t y0,
              int64_t y1, uint8_t* out) {
    for (int64_t y = y0; y < y1; ++y) {
        const size_t rowStart = size_t(y) * size_t(width);
        const uint8_t* src = rgba + (rowStart + size_t(x0)) * 4;
        uint8_t* dst = out + (rowStart + size_t(x0)) * 4;
        const float* m = mask ? mask + rowStart + size_t(x0) : nullptr;
        for (int32_t x = x0; x < x1; ++x, src += 4, dst += 4) {
            uint32_t a = src[3];
            if (m) a = MaskedAlpha(a, *m++);
            dst[0] = Premultiply(src[2], a);
            dst[1] = Premultiply(src[1], a);
            dst[2] = Premultiply(src[0], a);
            dst[3] = uint8_t(a);
        }
    }
}

// The pixels to show and the mask to apply, or false when nothing can be built.
bool ResolveSource(const DisplaySource& source, const std::vector<uint8_t>& buffer, const uint8_t*& rgba,
                   const float*& mask) {
    if (!source.image || !IsValidImage(*source.image)) return false;
    const RgbaImage& image = *source.image;
    if (buffer.size() != image.pixels.size()) return false;
    rgba = image.pixels.data();
    mask = nullptr;
    // The source view returns before a mask is chosen, so a preview never dims it. Source pixels
    // of another size are passed over and the working image is shown instead.
    if (source.showSource && source.sourcePixels && source.sourcePixels->size() == image.pixels.size()) {
        rgba = source.sourcePixels->data();
        return true;
    }
    const size_t count = size_t(image.width) * size_t(image.height);
    if (source.previewMask && source.previewMask->size() == count) mask = source.previewMask->data();
    return true;
}

}  // namespace

void BuildDisplayPixels(const DisplaySource& source, const PixelRect& rect, std::vector<uint8_t>& buffer) {
    const uint8_t* rgba = nullptr;
    const float* mask = nullptr;
    if (!ResolveSource(source, buffer, rgba, mask)) return;
    const RgbaImage& image = *source.image;
    if (rect.x0 < 0 || rect.y0 < 0 || rect.x1 > image.width || rect.y1 > image.height) return;
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return;
    FillRows(rgba, mask, image.width, rect.x0, rect.x1, rect.y0, rect.y1, buffer.data());
}

void BuildDisplayPixelsThreaded(const DisplaySource& source, const PixelRect& rect, std::vector<uint8_t>& buffer) {
    const uint8_t* rgba = nullptr;
    const float* mask = nullptr;
    if (!ResolveSource(source, buffer, rgba, mask)) return;
    const RgbaImage& image = *source.image;
    if (rect.x0 < 0 || rect.y0 < 0 || rect.x1 > image.width || rect.y1 > image.height) return;
    // Refusing an empty width here also keeps the division for minRows from dividing by zero.
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return;
    uint8_t* out = buffer.data();
    // About 256 K pixels per chunk keeps small rectangles on one thread.
    const int64_t minRows = std::max<int64_t>(1, (int64_t(1) << 18) / (rect.x1 - rect.x0));
    // A rectangle 1000 pixels wide gets minRows = 262144 / 1000 = 262. Chunk ranges count from 0,
    // so rect.y0 is added back; each chunk writes only its own rows, which is why the buffer needs
    // no lock.
    ParallelFor(rect.y1 - rect.y0, minRows, [&](int64_t y0, int64_t y1) {
        FillRows(rgba, mask, image.width, rect.x0, rect.x1, rect.y0 + y0, rect.y0 + y1, out);
    });
}

void BuildAllDisplayPixels(const DisplaySource& source, std::vector<uint8_t>& buffer) {
    // The dimensions are read below before ResolveSource could catch a null image.
    if (!source.image) return;
    BuildDisplayPixelsThreaded(source, {0, 0, source.image->width, source.image->height}, buffer);
}
