// The file types Quillfen opens (PNG, JPEG, BMP, GIF, TGA, PSD) and what a
// file of each must hold before it is decoded: its signature, a size in the
// header within the limits (checked before anything is allocated), and a
// structure that reaches the end of its image data, so a truncated or
// inconsistent file is refused with its cause instead of being decoded from
// bytes it does not have. The same walk reads a JPEG's EXIF orientation and
// the colour description (ICC profile, PNG colour chunks). Pure functions of
// the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/colour_description.h"

enum class ImageFormat { Unknown, Png, Jpeg, Bmp, Gif, Tga, Psd };

struct ImageFileFacts {
    ImageFormat format = ImageFormat::Unknown;
    int32_t width = 0;    // as stored, before the orientation is applied
    int32_t height = 0;
    int orientation = 1;  // EXIF orientation 1..8 of a JPEG; 1 = as stored
};

inline constexpr char kUnsupportedFormat[] = "Unsupported image format";
inline constexpr char kTruncatedFile[] = "Decode failed: truncated file";
inline constexpr char kImageLimitExceeded[] = "Image dimensions exceed supported limit";

// "PNG", "JPEG", "BMP", "GIF", "TGA", "PSD"; "image" for Unknown.
const char* ImageFormatName(ImageFormat format);

// By signature (also a file cut short inside one); a TGA, which has none, by
// the header fields its decoder accepts. Unknown for everything else.
ImageFormat DetectImageFormat(const uint8_t* bytes, size_t length);

// Reads the header and walks the structure of a whole file. colour, when
// given, receives the colour description; a malformed colour chunk is left
// out, since the image shows without it. After a failure facts keeps what was
// read: the format, and the size once the header is read and within the
// limits (so the first bytes of a file tell its size). False with one of
// these messages:
//   "Unsupported image format" (not one of the six types) or
//   "Unsupported image format: " + the variant (an RLE BMP, a CMYK PSD, ...);
//   "Cannot read image info: " + what is wrong with the header;
//   "Image dimensions exceed supported limit";
//   "Decode failed: truncated file" (the file ends before its structure does);
//   "Decode failed: image data missing" (no image data, or a JPEG colour
//     component no scan carries);
//   "Decode failed: image data too short for its size" (a JPEG scan whose
//     data ends before its blocks do);
//   "Decode failed: " + another named fault: "bad DHT header" (a JPEG code
//     table the decoder would overrun), "bad code lengths", "corrupt JPEG
//     data" (an invalid code, a missing restart marker), "corrupt JPEG scan
//     header", "corrupt JPEG segment length", "corrupt JPEG restart
//     interval", "corrupt PNG chunk length", "corrupt PSD data".
bool InspectImageFile(const uint8_t* bytes, size_t length, ImageFileFacts& facts, ColourDescription* colour,
                      std::string& error);

// A bitmap header's compression field: plain or bit-field pixels pass; the
// others are refused as "Unsupported image format: " + what the bitmap holds
// ("RLE8-compressed " + noun, noun + " holding a JPEG", "CMYK " + noun, ...),
// and a value no bitmap uses as corrupt. Shared by BMP files and clipboard DIBs.
bool CheckBitmapCompression(uint32_t compression, const std::string& noun, const std::string& corrupt,
                            std::string& error);

// The largest ICC profile read from a file (a JPEG can carry 255 segments of
// at most 65,519 bytes).
inline constexpr size_t kMaxIccProfileBytes = 255 * 65519;
