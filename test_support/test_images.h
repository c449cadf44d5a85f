// The small images the tests draw on: the one red-on-blue picture, in which a
// swapped channel, a flipped row or premultiplied output cannot hide, and
// one-colour images with the pixel and rectangle painting to build scenes on.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/colour_metrics.h"
#include "engine/image.h"

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    constexpr Rgba() = default;
    constexpr Rgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}
    constexpr Rgba(Rgb8 c, uint8_t alpha = 255) : r(c.r), g(c.g), b(c.b), a(alpha) {}
};

// 5 x 3: blue with a red block at the lower right that reaches the right and
// bottom edges; every pixel's colour differs, and a third of the pixels have
// alpha 0 with their colour kept.
inline RgbaImage RedOnBlue() {
    RgbaImage img{5, 3, std::vector<uint8_t>(5 * 3 * 4)};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = img.pixels.data() + (y * 5 + x) * 4;
            const bool red = x >= 2 && y >= 1;
            p[0] = red ? uint8_t(200 + x) : uint8_t(10 + y);
            p[1] = uint8_t(20 + 7 * x + 3 * y);
            p[2] = red ? uint8_t(30 + y) : uint8_t(220 - x);
            p[3] = uint8_t((x + y) % 3 == 0 ? 0 : 60 * (x + 1));
        }
    }
    return img;
}

inline RgbaImage SolidImage(int32_t width, int32_t height, Rgba c) {
    RgbaImage img{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = c.r;
        img.pixels[i + 1] = c.g;
        img.pixels[i + 2] = c.b;
        img.pixels[i + 3] = c.a;
    }
    return img;
}

inline void SetPixel(RgbaImage& img, int32_t x, int32_t y, Rgba c) {
    uint8_t* p = img.pixels.data() + (size_t(y) * size_t(img.width) + size_t(x)) * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

// Columns x0..x1-1 of rows y0..y1-1.
inline void FillRect(RgbaImage& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgba c) {
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) SetPixel(img, x, y, c);
}
