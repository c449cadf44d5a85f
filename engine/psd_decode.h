// The composite image of a Photoshop file, decoded here rather than by
// stb_image: RGB colour mode, 8 or 16 bits (the high byte kept), raw or
// PackBits planes, the first three channels colour and the fourth alpha.
// Photoshop stores a transparent composite blended over white; the blend is
// undone and clamped. (stb_image's loader converts out-of-range floats there,
// which is undefined, and misreads 16-bit PackBits data.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// For a file InspectImageFile accepted as a PSD: rgba receives width * height
// * 4 bytes. False with "Decode failed: truncated file" or "Decode failed:
// corrupt PSD data"; rgba is then unspecified.
bool DecodePsdComposite(const uint8_t* bytes, size_t length, int32_t& width, int32_t& height,
                        std::vector<uint8_t>& rgba, std::string& error);
