// The one open image: working pixels, the pixels as decoded, its undo history,
// the path it came from, the shown preview mask and the request generations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editing/edit_history.h"
#include "engine/image.h"

struct Document {
    RgbaImage image;                    // what the canvas shows and export writes
    std::vector<uint8_t> sourcePixels;  // as decoded at load; read by Restore and Revert
    EditHistory history;
    std::wstring filePath;              // empty when no file is open
    SoftMask previewMask;               // latest accepted preview, or empty
    uint64_t previewGeneration = 0;     // preview request that may still be shown; 0 = none
    uint64_t requestGeneration = 0;     // last generation handed to a request; only grows
};
