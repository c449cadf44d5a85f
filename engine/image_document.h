// The image in memory and how it enters and leaves the program: load with
// stb_image under fixed size limits, save as RGBA PNG with a safe replace, and
// the one rule by which a removal mask lowers alpha. Failures are a false
// result plus a short English (UTF-8) message; nothing here throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Straight-alpha sRGB pixels, R G B A per pixel, rows top to bottom, no padding.
struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// One byte per pixel: 1 = background to remove, 0 = keep.
using HardMask = std::vector<uint8_t>;
// std::allocator, except that a value-less resize or size-only constructor
// leaves the new elements uninitialised: a 100 MP mask is then first touched
// by the threads that fill it instead of by one thread clearing 400 MB.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() noexcept = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// One float per pixel in [0, 1]: the fraction of alpha to remove.
// SoftMask(n) holds unset values; SoftMask(n, 0.0f) holds zeros.
using SoftMask = std::vector<float, DefaultInitAllocator<float>>;

// Valid when both sides are positive and the byte count is width * height * 4.
bool IsValidImage(const RgbaImage& image);
// width * height in 64 bits (0 for an invalid image).
int64_t PixelCount(const RgbaImage& image);

// Opens a UTF-16 path with a C stdio mode ("rb", "wb"): _wfopen_s on Windows,
// the UTF-8 form of the path elsewhere. Returns null on failure.
FILE* OpenFileWide(const std::wstring& path, const char* mode);
// UTF-16 (as stored in wchar_t, UTF-32 on Linux) to UTF-8 and back, for paths.
std::string WideToUtf8Path(const std::wstring& path);
std::wstring Utf8ToWidePath(const std::string& path);

// Maximum accepted file size and image dimensions.
constexpr int64_t kMaxImageFileBytes = 2147483647;
constexpr int32_t kMaxImageSide = 32768;
constexpr int64_t kMaxImagePixels = 100000000;

// Reads the whole file (any extension) and decodes it to RGBA. Messages:
// "Cannot open file" (also for a folder), "Empty file", "File too large",
// "Cannot read image info", "Image dimensions exceed supported limit",
// "Decode failed: " + the decoder's reason, "Out of memory".
bool LoadImageFile(const std::wstring& path, RgbaImage& image, std::vector<uint8_t>& sourcePixels,
                   std::string& error);
// The sizes are checked from the header before anything is decoded. On any
// failure the outputs other than error keep their values.
bool DecodeImageBytes(const uint8_t* bytes, size_t length, RgbaImage& image,
                      std::vector<uint8_t>& sourcePixels, std::string& error);
// The same for pictures that need no second copy (cursors, logos).
bool DecodeImageBytes(const uint8_t* bytes, size_t length, RgbaImage& image, std::string& error);
// Writes to a temporary file beside the target and replaces the target only
// once every byte is on disk, so a failed save never damages an existing file.
// Messages: "No image to save", "Cannot create file", "PNG encode failed",
// "Cannot write file" (a write, flush or replace failed; nothing is left behind),
// "Out of memory".
bool SavePng(const std::wstring& path, const RgbaImage& image, std::string& error);

// The steps of a save that tests make fail; an empty function is the real step.
struct SaveSteps {
    std::function<bool(const RgbaImage& image, std::vector<uint8_t>& png)> encode;
    std::function<size_t(const uint8_t* data, size_t size, FILE* file)> write;
    std::function<bool(const std::wstring& temporary, const std::wstring& target)> replace;
};
bool SavePngWithSteps(const std::wstring& path, const RgbaImage& image, std::string& error, const SaveSteps& steps);
// Encodes to PNG bytes in memory (the same encoder and settings SavePng uses).
bool EncodePng(const RgbaImage& image, std::vector<uint8_t>& png, std::string& error);

// alpha = int(alpha * max(0, 1 - mask) + 0.5) in float; wrong-size masks are ignored.
void ApplyRemovalMask(RgbaImage& image, const SoftMask& mask);
