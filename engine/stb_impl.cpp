// The one translation unit that compiles stb_image.
//
// Only the loaders for the formats Quillfen opens are compiled: PNG, JPEG,
// BMP, GIF and TGA (PSD has a decoder of its own, psd_decode.cpp). The others
// (PNM, Radiance HDR, Softimage PIC) are left out; the 2.27 PNM loader reads
// past its buffer on 16-bit files and the HDR loader loops forever on a
// truncated run. Every block the decoder
// allocates comes zeroed from the engine's allocator (stb_decode.cpp), so no
// byte of earlier memory can reach a decoded image.
#include "engine/stb_decode.h"

#define STBI_NO_PNM
#define STBI_NO_HDR
#define STBI_NO_PIC
#define STBI_NO_PSD
#define STBI_NO_LINEAR
// The limits the engine enforces from the header; the decoder refuses larger
// sides itself as well.
#define STBI_MAX_DIMENSIONS 32768
#define STBI_MALLOC(size) StbAllocate(size)
#define STBI_REALLOC(block, size) StbReallocate(block, size)
#define STBI_FREE(block) StbRelease(block)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

// The reason is only ever set by the decoder; nothing else clears it.
void StbClearFailureReason() { stbi__g_failure_reason = nullptr; }
