// Hard mask to soft mask: a clipped box mean of radius r (plain feather), or a
// guided filter with the image's luma as guide followed by colour unmixing of
// the values still partial (edge-aware feather).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image_document.h"

// Clipped box means over (2r + 1)-wide windows; out is resized to width * height.
void BoxBlurRows(const float* in, int32_t width, int32_t height, int32_t r, std::vector<float>& out);
void BoxBlurColumns(const float* in, int32_t width, int32_t height, int32_t r, std::vector<float>& out);
void BoxMean(const float* in, int32_t width, int32_t height, int32_t r, std::vector<float>& out);

SoftMask FeatherMask(const HardMask& mask, int32_t width, int32_t height, int32_t r);
SoftMask GuidedRefine(const HardMask& mask, const RgbaImage& image, int32_t r, float eps);
void UnmixEdgeColors(const RgbaImage& image, const HardMask& mask, SoftMask& soft);
