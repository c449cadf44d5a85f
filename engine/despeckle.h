// Despeckle: a 3 x 3 opening then closing of the hard mask, with positions
// outside the image counting neither as set nor as unset.
#pragma once

#include <cstdint>

#include "engine/image_document.h"

void MorphologyPass(const HardMask& source, HardMask& destination, int32_t width, int32_t height, bool dilate);
void DespeckleMask(HardMask& mask, int32_t width, int32_t height);
