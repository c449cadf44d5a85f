// The pixel rules behind the hand cursor and icon: box-averaged resizing of the
// embedded picture and the AND-mask bits of an icon. Portable, so the rules are
// tested on small synthetic pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image.h"

// The picture unchanged when size <= 0 or size equals both sides; otherwise
// size x size, each output pixel the truncated mean of its source block. Block
// i spans source columns floor(i*w/size) .. max(that + 1, floor((i+1)*w/size)) - 1,
// so enlarging repeats pixels. Empty for an invalid picture.
RgbaImage ScaleHandPicture(const RgbaImage& picture, int32_t size);

// One bit per pixel, rows padded to 32 bits, leftmost pixel in the most
// significant bit: 1 where alpha is 0 (transparent), 0 elsewhere.
std::vector<uint8_t> IconMaskBits(const RgbaImage& image);
// Row stride of IconMaskBits in bytes.
int32_t IconMaskStride(int32_t width);

// B, G, R, A per pixel, straight alpha: the colour bitmap of an icon.
std::vector<uint8_t> IconColourBytes(const RgbaImage& image);
