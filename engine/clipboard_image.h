// The pictures the Windows clipboard carries, as plain bytes: a packed
// device-independent bitmap (CF_DIB, CF_DIBV5: an info header, the bit masks
// or palette that follow it, then the pixel rows, with no file header) and
// PNG file bytes (the registered "PNG" format). The header layouts are read
// and written byte by byte, little-endian, so this builds and is tested on
// every system; the Windows calls that move the bytes live in win/clipboard.h.
// Failures are a false result plus a short English message; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/image.h"

// Header sizes of BITMAPINFOHEADER, BITMAPV4HEADER and BITMAPV5HEADER.
inline constexpr uint32_t kDibInfoHeaderSize = 40;
inline constexpr uint32_t kDibV4HeaderSize = 108;
inline constexpr uint32_t kDibV5HeaderSize = 124;

// A CF_DIBV5 payload: a BITMAPV5HEADER (32 bits per pixel, BI_BITFIELDS with
// the masks R 0x00FF0000, G 0x0000FF00, B 0x000000FF, A 0xFF000000, LCS_sRGB),
// then the rows bottom-up, B G R A per pixel, straight alpha: what most
// Windows programs read. Message: "No image to copy", "Out of memory".
bool EncodeClipboardDib(const RgbaImage& image, std::vector<uint8_t>& dib, std::string& error);

// Decodes a CF_DIB or CF_DIBV5 payload: a 40-, 108- or 124-byte header; 1, 4
// and 8 bits per pixel with a palette, 16 and 32 bits (BI_RGB or BI_BITFIELDS)
// and 24 bits; rows bottom-up or top-down, padded to four bytes (the last
// row's padding may be missing). Alpha comes from the alpha mask of a V4 or V5
// header, or from the fourth byte of a 32-bit BI_RGB pixel unless every
// fourth byte is 0 (screenshot tools leave it so), in which case the image is
// opaque; every other layout is opaque. Every size and offset is checked
// against length before a byte is read; on failure image keeps its value.
// Messages: "Decode failed: truncated file", "Image dimensions exceed
// supported limit" (the file decoder's limits), "Cannot read image info:
// corrupt bitmap header", "Unsupported image format: " + the variant (an
// RLE-compressed bitmap, one with a 64-byte header, ...), "Out of memory".
bool DecodeClipboardDib(const uint8_t* bytes, size_t length, RgbaImage& image, std::string& error);

// A "PNG" payload is a PNG file: decoded by DecodeImageBytes, with its
// structure checks and messages; encoded by EncodePng.
bool DecodeClipboardPng(const uint8_t* bytes, size_t length, RgbaImage& image, std::string& error);
bool EncodeClipboardPng(const RgbaImage& image, std::vector<uint8_t>& png, std::string& error);
