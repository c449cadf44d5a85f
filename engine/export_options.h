// Export options applied to the copy an export writes: trim to the visible
// content with a padding, bleed edge colours into the transparent pixels, or
// write the alpha alone as a greyscale mask. The defaults change nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image.h"
#include "engine/setting_ranges.h"

struct ExportOptions {
    bool trim = false;
    int32_t padding = kTrimPaddingRange.defaultValue;  // clamped into kTrimPaddingRange when used
    bool bleed = false;
    bool maskOnly = false;
};

// Half-open pixel rectangle: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct TrimRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

// The bounding box of the pixels with alpha > 0, grown by padding on every
// side and clipped to the image. An image with no pixel above alpha 0 keeps
// its whole rectangle: trimming it to nothing would leave no PNG to write, and
// the user's picture is better kept than refused. An invalid image gives an
// empty rectangle.
TrimRect TrimRectForAlpha(const RgbaImage& image, int32_t padding);
// A copy of the image cropped to TrimRectForAlpha; empty for an invalid image.
RgbaImage TrimToContent(const RgbaImage& image, int32_t padding);

// The alpha channel, one byte per pixel in pixel order; empty for an invalid image.
std::vector<uint8_t> AlphaPlane(const RgbaImage& image);

// Applies the options to the export copy, in this order:
//   1. colour fringe cleaning, when on, has already run on the copy;
//   2. trim: the copy is cropped in place to TrimRectForAlpha(padding);
//   3. bleed: BleedEdgeColours on the (trimmed) copy;
//   4. mask only: returns the alpha plane of the result, image.width *
//      image.height bytes, which the export writes as a greyscale PNG
//      instead of the copy. Bleeding changes no alpha, so it is skipped here.
// Without maskOnly the result is empty and the copy is what gets written.
// With the default options the copy is left byte for byte as it was. An
// invalid image is left alone and gives an empty result.
std::vector<uint8_t> ApplyExportOptions(RgbaImage& image, const ExportOptions& options);
