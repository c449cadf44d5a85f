// How images enter and leave the program: load PNG, JPEG, BMP, GIF (first
// frame), TGA and PSD files under fixed size limits, checked for truncation
// before they are decoded; save as RGBA PNG through a temporary file so a
// failed save never harms an existing file. Failures are a false result plus
// a short English (UTF-8) message; nothing here throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/colour_description.h"
#include "engine/image.h"

// Reads the whole file (any extension) and decodes it to RGBA, upright (a
// JPEG's EXIF orientation applied). sourcePixels receives a copy of the
// decoded pixels for the document; colour, when given, the file's colour
// description. Messages: "Cannot open file" (also for a folder), "Not a
// regular file" (a FIFO, pipe or device), "Empty file", "File too large",
// "Out of memory", and those of DecodeImageBytes.
bool LoadImageFile(const std::wstring& path, RgbaImage& image, std::vector<uint8_t>& sourcePixels,
                   std::string& error, ColourDescription* colour = nullptr);
// The same without the copy of the pixels (the command-line tool).
bool LoadImageFile(const std::wstring& path, RgbaImage& image, std::string& error,
                   ColourDescription* colour = nullptr);
// The file's structure and its size (against the limits) are checked before
// anything is decoded; on any failure the outputs other than error keep their
// values. Messages: "Empty file", "File too large", "Unsupported image
// format" (optionally followed by ": " and the variant), "Cannot read image
// info: " + the header's fault, "Image dimensions exceed supported limit",
// "Decode failed: truncated file", "Decode failed: " + another reason,
// "Out of memory".
bool DecodeImageBytes(const uint8_t* bytes, size_t length, RgbaImage& image,
                      std::vector<uint8_t>& sourcePixels, std::string& error, ColourDescription* colour = nullptr);
// The same for pictures that need no second copy (cursors, logos, the command-line tool).
bool DecodeImageBytes(const uint8_t* bytes, size_t length, RgbaImage& image, std::string& error,
                      ColourDescription* colour = nullptr);
// What a save writes beyond the plain RGBA pixels: the PNG writer's options
// (PngWriteOptions) in the terms of a save. The defaults write the image as
// an RGBA PNG with no colour chunks.
struct SaveOptions {
    // Written with the pixels when given (iCCP or sRGB, gAMA, cHRM), e.g. the
    // input's, so colour-managed viewers show the same colours.
    const ColourDescription* description = nullptr;
    // The fraction written, 0 to 1, on the thread that saves.
    std::function<void(double fraction)> progress;
    // Written instead of the image's pixels when given: image.width *
    // image.height bytes in pixel order, as an 8-bit greyscale PNG of the
    // image's size (the alpha plane of a mask export).
    const std::vector<uint8_t>* greyPlane = nullptr;
};

// Writes to a temporary file beside the target and replaces the target only
// once every byte is on disk, so a failed save never damages an existing file.
// Messages: "No image to save" (also a grey plane of another size), "Cannot
// create file" (also for an existing target that cannot be opened for
// writing: read-only, or held by another program), "PNG encode failed",
// "Cannot write file" (a write, flush or replace failed; nothing is left
// behind), "Out of memory".
bool SavePng(const std::wstring& path, const RgbaImage& image, std::string& error);
bool SavePng(const std::wstring& path, const RgbaImage& image, std::string& error, const SaveOptions& options);

// The steps of a save that tests make fail; an empty function is the real step.
struct SaveSteps {
    std::function<bool(const RgbaImage& image, std::vector<uint8_t>& png)> encode;
    std::function<size_t(const uint8_t* data, size_t size, FILE* file)> write;
    std::function<bool(const std::wstring& temporary, const std::wstring& target)> replace;
};
bool SavePngWithSteps(const std::wstring& path, const RgbaImage& image, std::string& error, const SaveSteps& steps,
                      const SaveOptions& options = {});
// Encodes to PNG bytes in memory (the same encoder and settings SavePng uses).
bool EncodePng(const RgbaImage& image, std::vector<uint8_t>& png, std::string& error,
               const SaveOptions& options = {});
