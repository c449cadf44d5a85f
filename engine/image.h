// The image in memory and the masks that travel with it: straight-alpha RGBA
// pixels, hard masks (1 = background to remove) and soft masks (the fraction
// of alpha to remove), the size limits every accepted image obeys, and the one
// rule by which a soft mask lowers alpha.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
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

// Maximum accepted file size and image dimensions.
constexpr int64_t kMaxImageFileBytes = 2147483647;
constexpr int32_t kMaxImageSide = 32768;
constexpr int64_t kMaxImagePixels = 100000000;

// alpha = int(alpha * max(0, 1 - mask) + 0.5) in float; wrong-size masks are ignored.
void ApplyRemovalMask(RgbaImage& image, const SoftMask& mask);
