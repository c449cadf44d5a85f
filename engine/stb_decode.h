// stb_image as the engine runs it. Its blocks come from an allocator that
// zeroes them and keeps them per thread, so a decode leaves nothing behind
// and its output becomes the image's own buffer without a copy. Its input is
// read through callbacks that notice when the decoder asks for bytes past the
// end of the file, which stb_image itself answers with zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The allocator stb_image is compiled with (stb_impl.cpp). Every block is zeroed.
void* StbAllocate(size_t size);
void* StbReallocate(void* block, size_t size);
void StbRelease(void* block);
// Forgets stb_image's failure reason on this thread, so a reason read after a
// call belongs to that call.
void StbClearFailureReason();

struct StbDecodeResult {
    std::vector<uint8_t> pixels;  // width * height * 4 bytes of RGBA, row 0 on top
    int width = 0;
    int height = 0;
    // The decoder asked for input the data does not hold: what it made of
    // the missing bytes is not the file's image.
    bool ranOutOfInput = false;
    // stb_image's reason when the decode failed; empty when it gave none.
    std::string reason;
};

// Decodes to 8-bit RGBA through stb_image (length at most 2^31 - 1). Never
// throws; false when stb_image returned nothing (reason set) or memory ran
// out (reason "outofmem").
bool StbDecodeRgba(const uint8_t* bytes, size_t length, StbDecodeResult& result);
