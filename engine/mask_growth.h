// Grow / shrink of a hard mask: dilation (grow, removes more) or erosion
// (shrink, protects a thin edge) of the background with a round structuring
// element, run between the hard mask and feathering. Positions outside the
// image count neither as set nor as unset, so shrinking does not eat the mask
// away from the border and an all-one mask stays all one.
#pragma once

#include <cstdint>

#include "engine/image.h"
#include "engine/setting_ranges.h"

// Half-width of the disk { (dx, dy) : dx² + dy² <= r² } on its row dy: the
// largest h with h² + dy² <= r², or -1 when |dy| > r.
int32_t DiskHalfWidth(int32_t r, int32_t dy);

// radius > 0 dilates the background (any non-zero byte) with the disk of that
// radius, radius < 0 erodes it with the disk of -radius; the result holds 0
// and 1. The radius is clamped into kGrowRange; 0 changes nothing.
// Does nothing unless both sides are positive and the mask holds width *
// height bytes. Exact bit operations, rows split over threads.
void GrowShrinkMask(HardMask& mask, int32_t width, int32_t height, int32_t radius);

// The kernel behind it: rows [y0, y1) of the result, written to out (width
// bytes a row, starting at row y0), from the whole mask packed as in
// bit_rows.h (height rows of WordsPerRow(width) words, padding bits clear).
// Every row depends only on packed, so any split of the rows gives the same
// mask. The radius must already lie in kGrowRange; no checks here.
void GrowShrinkPackedRows(const uint64_t* packed, int32_t width, int32_t height, int32_t radius, int32_t y0,
                          int32_t y1, uint8_t* out);
