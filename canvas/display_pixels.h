// The canvas's display copy of the image: premultiplied B G R A bytes, with a
// removal preview lowering alpha on screen only, or the pixels as loaded while
// the source view is on. Portable so the rebuild cost can be measured natively.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/brush_engine.h"
#include "engine/image.h"

// What the display copy shows: the working image, optionally under a preview
// mask, or the source pixels. Nothing here is owned.
struct DisplaySource {
    const RgbaImage* image = nullptr;
    const std::vector<uint8_t>* sourcePixels = nullptr;  // used only with showSource
    const SoftMask* previewMask = nullptr;               // ignored unless width * height values
    bool showSource = false;
};

// Fills rect of buffer (width * height * 4 bytes, row pitch width * 4) from
// source. Does nothing unless the image is valid, the buffer has its size and
// rect lies inside the image.
//   a = trunc(max(0, 1 - m) * alpha) with a preview value m (the apply rounds instead);
//   B, G, R = (c * a + 127) / 255.
void BuildDisplayPixels(const DisplaySource& source, const PixelRect& rect, std::vector<uint8_t>& buffer);

// The same bytes as BuildDisplayPixels, the rows split over the cores.
void BuildDisplayPixelsThreaded(const DisplaySource& source, const PixelRect& rect, std::vector<uint8_t>& buffer);

// The whole image, split over the cores by rows (the same bytes as one call).
void BuildAllDisplayPixels(const DisplaySource& source, std::vector<uint8_t>& buffer);
