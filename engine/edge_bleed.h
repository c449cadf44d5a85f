// Edge-colour bleed for export: every fully transparent pixel takes the colour
// of the nearest visible pixel, so that filtering or mipmapping the exported
// texture blends an edge with its own colour instead of a dark or
// background-coloured rim.
#pragma once

#include "engine/image.h"

// Each pixel with alpha 0 gets the R, G, B of the nearest pixel with alpha > 0
// by Euclidean distance; its alpha stays 0. On a tie the visible pixel in the
// leftmost column wins, and within that column the topmost. Pixels with alpha
// > 0 are left byte for byte. An invalid image, or one with no pixel above
// alpha 0 or none at alpha 0, is left as it is.
//
// Exact nearest-feature transform in two separable passes: down each column
// the nearest visible row, then along each row the lower envelope of the
// parabolas (x - x')² + dy(x')², in integer arithmetic. Fixed bands of rows,
// then rows, are split over threads; every value is written once from values
// fixed before its step, so the result does not depend on the thread count.
// Working memory: about two bytes per pixel.
void BleedEdgeColours(RgbaImage& image);
