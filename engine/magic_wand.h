// The magic wand: the automatic removal's flood fill from one clicked pixel.
#pragma once

#include "engine/auto_removal.h"

// Empty mask for an invalid image; all zero for a click outside it or on alpha 0.
HardMask ComputeWandMask(const RgbaImage& image, int32_t x, int32_t y, const RemovalParams& params);
