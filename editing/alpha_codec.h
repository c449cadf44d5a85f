// Compressed alpha planes for the undo history. Alpha after a removal or a
// brush stroke is mostly long runs of 0 and 255 with short soft edges, so each
// strip of rows is coded as runs and literal spans; a strip that would not
// shrink (noise, say) is kept as it is. Strips are coded and decoded in parallel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct AlphaStrip {
    int32_t rows = 0;            // plane rows this strip covers
    bool raw = false;            // bytes are the alpha itself, not runs and literals
    std::vector<uint8_t> bytes;  // exactly as many as needed
};

struct CompressedAlpha {
    int32_t width = 0;  // of the plane, in pixels
    int32_t height = 0;
    std::vector<AlphaStrip> strips;  // top to bottom
    uint64_t storedBytes = 0;        // sum of the strips' byte counts
};

// Rows y0..y1-1 of a plane, row after row without gaps: the source writes them
// into scratch (width * (y1 - y0) bytes) and returns scratch, or returns a
// pointer to where it already holds them that way.
using AlphaRowSource = std::function<const uint8_t*(int32_t y0, int32_t y1, uint8_t* scratch)>;

// The alpha bytes of count RGBA pixels starting at rgba, into out. A plain
// loop over parameters, which the compiler vectorises; kept apart so that the
// sources below need not rely on it seeing through their captures.
void ReadRgbaAlpha(const uint8_t* rgba, int32_t count, uint8_t* out);

// Compresses a width x height plane read through source. False (out empty)
// for a non-positive size or when memory runs out; the source may be called
// from several threads at once, on disjoint rows.
bool CompressAlphaRows(int32_t width, int32_t height, const AlphaRowSource& source, CompressedAlpha& out);
// The same for a plane held row by row in width * height bytes.
bool CompressAlpha(const uint8_t* alpha, int32_t width, int32_t height, CompressedAlpha& out);

// Writes the plane's byte (x, y) to base[y * rowStride + x * pixelStep]
// (pixelStep 1 for a plain plane, 4 for the alpha of RGBA pixels). Allocates
// nothing, so it also serves to roll an edit back when memory has run out.
// False, with nothing written, for a plane whose strips do not add up.
bool DecompressAlphaInto(const CompressedAlpha& plane, uint8_t* base, size_t rowStride, size_t pixelStep);
// The plane as width * height bytes; empty for a broken plane or without memory.
std::vector<uint8_t> DecompressAlpha(const CompressedAlpha& plane);
