// Hard mask to soft mask: a clipped box mean of radius r (plain feather), or a
// guided filter with the image's luma as guide followed by colour unmixing of
// the values still partial (edge-aware feather).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image.h"

// Clipped box means over (2r + 1)-wide windows with running single-precision
// sums; out is resized to width * height (cleared for a bad size or null in)
// and must not share storage with in. A negative r acts as 0.
void BoxBlurRows(const float* in, int32_t width, int32_t height, int32_t r, std::vector<float>& out);
void BoxBlurColumns(const float* in, int32_t width, int32_t height, int32_t r, std::vector<float>& out);
void BoxMean(const float* in, int32_t width, int32_t height, int32_t r, std::vector<float>& out);

// Any non-zero mask byte counts as background. The mask's own window means are
// exact counts divided once, so a window wholly kept or wholly background gives
// exactly 0 or 1 and only pixels within r of the boundary become partial.
// A mask of the wrong length gives an all-zero soft mask (nothing removed).
SoftMask FeatherMask(const HardMask& mask, int32_t width, int32_t height, int32_t r);
// Keeps only rings of rows besides the output, so it needs far less than a
// plane of working memory even at 100 MP.
SoftMask GuidedRefine(const HardMask& mask, const RgbaImage& image, int32_t r, float eps);
// Moves values strictly between 0 and 1 by the pixel's colour position between
// the border's median colour and the mean kept colour; needs matching lengths.
void UnmixEdgeColors(const RgbaImage& image, const HardMask& mask, SoftMask& soft);
