// Hard-mask rows packed 64 pixels to a word: pixel x of a row is bit x % 64 of
// word x / 64, and the bits past the last pixel stay clear. The fill and the
// despeckle passes work on this form, which is an eighth of the byte mask.
#pragma once

#include <cstdint>
#include <vector>

inline int32_t WordsPerRow(int32_t width) { return (width + 63) / 64; }

// Any non-zero byte sets its bit.
void PackRow(const uint8_t* row, int32_t width, uint64_t* words);
// Writes 0 or 1 per pixel.
void UnpackRow(const uint64_t* words, int32_t width, uint8_t* row);
