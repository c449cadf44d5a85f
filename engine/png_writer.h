// Our PNG encoder: 8-bit RGBA or greyscale, non-interlaced, standard chunks.
// Each row gets the filter whose output has the smallest sum of absolute
// values; strips of rows are deflated in parallel, each an independent raw
// deflate stream ended by a full flush, joined into one zlib stream (the
// strips' Adler-32 values combined) and written as one IDAT chunk a strip,
// in order, on the calling thread. Failures are a false result plus a short
// English message; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/colour_description.h"

enum class PngColour {
    kRgba,  // 4 bytes a pixel, R G B A, straight alpha (colour type 6)
    kGrey,  // 1 byte a pixel, e.g. an alpha plane exported as a mask (colour type 0)
};

struct PngWriteOptions {
    PngColour colour = PngColour::kRgba;
    // Written unchanged before the pixels when given: iCCP when it holds a
    // profile, otherwise sRGB when it has an intent; gAMA and cHRM when present.
    const ColourDescription* description = nullptr;
    // The fraction of rows done, 0 to 1: called on the calling thread only,
    // about every 1 % (as it wakes to write finished strips), and with 1 once
    // the last byte is written.
    std::function<void(double fraction)> progress;
};

// Receives the file in order, in pieces of up to a strip's size; returning
// false stops the write.
using PngSink = std::function<bool(const uint8_t* data, size_t size)>;

// Rows top to bottom, no padding: size must be width * height * 4 (kRgba)
// or width * height (kGrey). Messages: "No image to save" (no pixels, or the
// sizes do not match), "Cannot write file" (the sink refused a piece),
// "PNG encode failed", "Out of memory".
bool WritePng(const uint8_t* pixels, size_t size, int32_t width, int32_t height, const PngWriteOptions& options,
              const PngSink& sink, std::string& error);
// The same into memory; png is left alone on failure.
bool EncodePngBytes(const uint8_t* pixels, size_t size, int32_t width, int32_t height,
                    const PngWriteOptions& options, std::vector<uint8_t>& png, std::string& error);
