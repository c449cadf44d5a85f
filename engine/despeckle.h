// Despeckle: a 3 x 3 opening then closing of the hard mask, with positions
// outside the image counting neither as set nor as unset.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image.h"

void MorphologyPass(const HardMask& source, HardMask& destination, int32_t width, int32_t height, bool dilate);
void DespeckleMask(HardMask& mask, int32_t width, int32_t height);
// The same on a mask packed as in bit_rows.h (height rows of WordsPerRow(width)
// words); writes the cleaned mask as 0/1 bytes into mask. Does nothing when
// a side is not positive or the word count does not match.
void DespecklePacked(const std::vector<uint64_t>& packed, int32_t width, int32_t height, HardMask& mask);
