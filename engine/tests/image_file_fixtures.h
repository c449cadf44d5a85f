// Small image files of every type Quillfen opens, built byte by byte (or with
// stb_image_write) so a test controls each header field, and the hostile
// variants the decoder path must refuse. The fuzz seeds are written from
// these too.
#pragma once

#include <stb_image_write.h>
#include <zlib.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/image_formats.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// 5 x 3, red on blue, each pixel different, some alpha below 255.
inline RgbaImage RedOnBlue() {
    RgbaImage img{5, 3, Bytes(5 * 3 * 4)};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = img.pixels.data() + (y * 5 + x) * 4;
            const bool red = x >= 2 && y >= 1;
            p[0] = red ? uint8_t(200 + x) : uint8_t(10 + y);
            p[1] = uint8_t(20 + 7 * x + 3 * y);
            p[2] = red ? uint8_t(30 + y) : uint8_t(220 - x);
            p[3] = uint8_t((x + y) % 3 == 0 ? 40 : 60 * (x + 1));
        }
    }
    return img;
}

// The same with alpha 255 everywhere, for formats without alpha.
inline RgbaImage Opaque(RgbaImage img) {
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}

inline void PutBe16(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
inline void PutBe32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}
inline void PutLe16(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void PutLe32(Bytes& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
}

// --- PNG

inline void PutChunk(Bytes& png, const char* type, const Bytes& data) {
    PutBe32(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

inline Bytes PngSignatureAndHeader(uint32_t w, uint32_t h, uint8_t depth = 8, uint8_t colourType = 6) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBe32(ihdr, w);
    PutBe32(ihdr, h);
    ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
    PutChunk(png, "IHDR", ihdr);
    return png;
}

inline Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

// An RGBA PNG of the image, each row with filter 0; extra chunks go between
// the header and the image data.
inline Bytes PngOf(const RgbaImage& img, const std::vector<std::pair<std::string, Bytes>>& extra = {}) {
    Bytes png = PngSignatureAndHeader(uint32_t(img.width), uint32_t(img.height));
    for (const auto& [type, data] : extra) PutChunk(png, type.c_str(), data);
    Bytes raw;
    for (int y = 0; y < img.height; ++y) {
        raw.push_back(0);
        const uint8_t* row = img.pixels.data() + size_t(y) * size_t(img.width) * 4;
        raw.insert(raw.end(), row, row + size_t(img.width) * 4);
    }
    PutChunk(png, "IDAT", Deflate(raw));
    PutChunk(png, "IEND", {});
    return png;
}

// --- Files from stb_image_write

inline void AppendTo(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

inline Bytes JpegOf(const RgbaImage& img, int quality = 90) {
    Bytes out;
    stbi_write_jpg_to_func(AppendTo, &out, img.width, img.height, 4, img.pixels.data(), quality);
    return out;
}

// 24-bit, rows bottom to top, padded to four bytes.
inline Bytes BmpOf(const RgbaImage& img) {
    Bytes rgb;
    for (size_t i = 0; i < img.pixels.size(); i += 4) rgb.insert(rgb.end(), img.pixels.begin() + std::ptrdiff_t(i), img.pixels.begin() + std::ptrdiff_t(i + 3));
    Bytes out;
    stbi_write_bmp_to_func(AppendTo, &out, img.width, img.height, 3, rgb.data());
    return out;
}

// --- BMP by hand: an 8-bit palette image and an RLE8 header.

inline Bytes Bmp8Bit(int32_t w, int32_t h, uint32_t compression = 0) {
    const uint32_t stride = (uint32_t(w) + 3) / 4 * 4;
    Bytes bmp = {'B', 'M'};
    PutLe32(bmp, 14 + 40 + 4 * 4 + stride * uint32_t(h));
    PutLe32(bmp, 0);
    PutLe32(bmp, 14 + 40 + 4 * 4);
    PutLe32(bmp, 40);
    PutLe32(bmp, uint32_t(w));
    PutLe32(bmp, uint32_t(h));
    PutLe16(bmp, 1);
    PutLe16(bmp, 8);
    PutLe32(bmp, compression);
    PutLe32(bmp, stride * uint32_t(h));
    PutLe32(bmp, 2835);
    PutLe32(bmp, 2835);
    PutLe32(bmp, 4);
    PutLe32(bmp, 0);
    for (uint8_t c : {0, 80, 160, 240}) bmp.insert(bmp.end(), {uint8_t(255 - c), c, uint8_t(c / 2), 0});
    for (int32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < stride; ++x) bmp.push_back(uint8_t((x + uint32_t(y)) % 4));
    return bmp;
}

// --- TGA: uncompressed or run-length, 32-bit BGRA, rows top to bottom.

inline Bytes TgaOf(const RgbaImage& img, bool runLength) {
    Bytes tga = {0, 0, uint8_t(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLe16(tga, uint32_t(img.width));
    PutLe16(tga, uint32_t(img.height));
    tga.insert(tga.end(), {32, 0x28});  // 8 alpha bits, top-left origin
    auto bgra = [&](size_t i) {
        const uint8_t* p = img.pixels.data() + i * 4;
        return Bytes{p[2], p[1], p[0], p[3]};
    };
    const size_t count = size_t(img.width) * size_t(img.height);
    for (size_t i = 0; i < count;) {
        if (!runLength) {
            Bytes px = bgra(i++);
            tga.insert(tga.end(), px.begin(), px.end());
            continue;
        }
        // A run of 2 where two neighbours match, else a literal pixel.
        if (i + 1 < count && bgra(i) == bgra(i + 1)) {
            tga.push_back(0x81);
            Bytes px = bgra(i);
            tga.insert(tga.end(), px.begin(), px.end());
            i += 2;
        } else {
            tga.push_back(0x00);
            Bytes px = bgra(i++);
            tga.insert(tga.end(), px.begin(), px.end());
        }
    }
    return tga;
}

// --- PSD: RGB planes, three channels or four with alpha, 8 or 16 bits (each
// sample its byte twice), raw or PackBits (each row one literal packet per
// 128 bytes).

inline Bytes PsdOf(const RgbaImage& img, bool runLength, uint32_t mode = 3, uint32_t channels = 3,
                   uint32_t depth = 8) {
    Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    PutBe16(psd, channels);
    PutBe32(psd, uint32_t(img.height));
    PutBe32(psd, uint32_t(img.width));
    PutBe16(psd, depth);
    PutBe16(psd, mode);
    for (int i = 0; i < 3; ++i) PutBe32(psd, 0);
    PutBe16(psd, runLength ? 1 : 0);
    const size_t w = size_t(img.width), h = size_t(img.height);
    auto row = [&](size_t c, size_t y) {
        Bytes r;
        for (size_t x = 0; x < w; ++x) {
            const uint8_t v = img.pixels[(y * w + x) * 4 + c];
            r.push_back(v);
            if (depth == 16) r.push_back(v);
        }
        return r;
    };
    if (!runLength) {
        for (size_t c = 0; c < channels; ++c)
            for (size_t y = 0; y < h; ++y) {
                const Bytes r = row(c, y);
                psd.insert(psd.end(), r.begin(), r.end());
            }
        return psd;
    }
    std::vector<Bytes> packed;
    for (size_t c = 0; c < channels; ++c) {
        for (size_t y = 0; y < h; ++y) {
            const Bytes r = row(c, y);
            Bytes p;
            for (size_t at = 0; at < r.size(); at += 128) {
                const size_t n = std::min<size_t>(128, r.size() - at);
                p.push_back(uint8_t(n - 1));
                p.insert(p.end(), r.begin() + std::ptrdiff_t(at), r.begin() + std::ptrdiff_t(at + n));
            }
            packed.push_back(p);
        }
    }
    for (const Bytes& p : packed) PutBe16(psd, uint32_t(p.size()));
    for (const Bytes& p : packed) psd.insert(psd.end(), p.begin(), p.end());
    return psd;
}

// --- GIF: a 256-colour palette of the image's own colours (at most 256),
// 8-bit LZW codes restarted with a clear code often enough that every code
// stays 9 bits wide.

inline Bytes GifOf(const RgbaImage& img) {
    std::vector<uint32_t> palette;
    std::vector<uint8_t> indices;
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        const uint32_t rgb = uint32_t(img.pixels[i]) << 16 | uint32_t(img.pixels[i + 1]) << 8 | img.pixels[i + 2];
        size_t k = 0;
        while (k < palette.size() && palette[k] != rgb) ++k;
        if (k == palette.size()) palette.push_back(rgb);
        indices.push_back(uint8_t(k));
    }
    palette.resize(256, 0);
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(gif, uint32_t(img.width));
    PutLe16(gif, uint32_t(img.height));
    gif.insert(gif.end(), {0xF7, 0, 0});  // global table of 256 entries
    for (uint32_t rgb : palette) gif.insert(gif.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    gif.push_back(0x2C);
    PutLe16(gif, 0);
    PutLe16(gif, 0);
    PutLe16(gif, uint32_t(img.width));
    PutLe16(gif, uint32_t(img.height));
    gif.push_back(0);
    gif.push_back(8);  // minimum code size
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 200 == 0) codes.push_back(256);  // clear
        codes.push_back(indices[i]);
    }
    codes.push_back(257);  // end of information
    Bytes packed;
    uint32_t bits = 0, count = 0;
    for (uint32_t code : codes) {
        bits |= code << count;
        count += 9;
        while (count >= 8) {
            packed.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) packed.push_back(uint8_t(bits));
    for (size_t at = 0; at < packed.size(); at += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - at);
        gif.push_back(uint8_t(n));
        gif.insert(gif.end(), packed.begin() + std::ptrdiff_t(at), packed.begin() + std::ptrdiff_t(at + n));
    }
    gif.push_back(0);
    gif.push_back(0x3B);
    return gif;
}

// --- JPEG segments

// Inserts a marker segment right after the start-of-image marker.
inline Bytes WithSegmentAfterStart(Bytes jpeg, uint8_t marker, const Bytes& body) {
    Bytes segment = {0xFF, marker};
    PutBe16(segment, uint32_t(body.size() + 2));
    segment.insert(segment.end(), body.begin(), body.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// An APP1 "Exif" body whose first directory holds only the orientation tag.
inline Bytes ExifOrientation(uint16_t orientation, bool bigEndian) {
    Bytes body = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](uint32_t v) { bigEndian ? PutBe16(body, v) : PutLe16(body, v); };
    auto u32 = [&](uint32_t v) { bigEndian ? PutBe32(body, v) : PutLe32(body, v); };
    body.insert(body.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    u16(42);
    u32(8);
    u16(2);  // two entries: an unrelated one first
    u16(0x010F);  // Make, ASCII, 4 bytes held in place
    u16(2);
    u32(4);
    body.insert(body.end(), {'Q', 'f', 'n', 0});
    u16(0x0112);
    u16(3);
    u32(1);
    u16(orientation);
    u16(0);
    u32(0);
    return body;
}

// A 17 x 9 progressive JPEG with 2 x 2 chroma subsampling and a restart
// marker after every MCU, written by libjpeg (stb_image_write makes only
// baseline files).
inline Bytes ProgressiveJpegWithRestarts() {
    static const uint8_t kBytes[] = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
    0xFF, 0xDB, 0x00, 0x43, 0x00, 0x05, 0x03, 0x04, 0x04, 0x04, 0x03, 0x05, 0x04, 0x04, 0x04, 0x05, 0x05, 0x05, 0x06, 0x07,
    0x0C, 0x08, 0x07, 0x07, 0x07, 0x07, 0x0F, 0x0B, 0x0B, 0x09, 0x0C, 0x11, 0x0F, 0x12, 0x12, 0x11, 0x0F, 0x11, 0x11, 0x13,
    0x16, 0x1C, 0x17, 0x13, 0x14, 0x1A, 0x15, 0x11, 0x11, 0x18, 0x21, 0x18, 0x1A, 0x1D, 0x1D, 0x1F, 0x1F, 0x1F, 0x13, 0x17,
    0x22, 0x24, 0x22, 0x1E, 0x24, 0x1C, 0x1E, 0x1F, 0x1E, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x05, 0x05, 0x05, 0x07, 0x06, 0x07,
    0x0E, 0x08, 0x08, 0x0E, 0x1E, 0x14, 0x11, 0x14, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E,
    0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E,
    0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0xFF, 0xC2,
    0x00, 0x11, 0x08, 0x00, 0x09, 0x00, 0x11, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xC4, 0x00,
    0x18, 0x00, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
    0x04, 0x05, 0x06, 0xFF, 0xC4, 0x00, 0x16, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0xFF, 0xDD, 0x00, 0x04, 0x00, 0x01, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00,
    0x02, 0x10, 0x03, 0x10, 0x00, 0x00, 0x01, 0x5D, 0x93, 0xA5, 0xB3, 0xFF, 0xD0, 0x51, 0x8D, 0x17, 0xFF, 0xC4, 0x00, 0x1D,
    0x10, 0x00, 0x01, 0x03, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02,
    0x03, 0x01, 0x05, 0x14, 0x15, 0x35, 0x36, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x05, 0x02, 0xB2, 0x85, 0x48,
    0x84, 0xFF, 0xD0, 0x3C, 0x7C, 0xD7, 0x7F, 0xFF, 0xD1, 0xD6, 0x4E, 0xBF, 0xFF, 0xD2, 0x77, 0x2B, 0xFF, 0xD3, 0x77, 0xA4,
    0xFF, 0xD4, 0x5F, 0xFF, 0xC4, 0x00, 0x1A, 0x11, 0x00, 0x02, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x01, 0x21, 0x02, 0x12, 0xF0, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x03, 0x01, 0x01, 0x3F,
    0x01, 0x6B, 0x17, 0xD7, 0x47, 0xFF, 0xD0, 0xDA, 0x0F, 0xFF, 0xC4, 0x00, 0x1A, 0x11, 0x00, 0x02, 0x02, 0x03, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x14, 0x42, 0x51, 0xA1, 0xD1, 0xFF, 0xDA, 0x00,
    0x08, 0x01, 0x02, 0x01, 0x01, 0x3F, 0x01, 0xBA, 0x3F, 0xFF, 0xD0, 0x88, 0xB3, 0xB7, 0xD3, 0xFF, 0xC4, 0x00, 0x22, 0x10,
    0x00, 0x01, 0x03, 0x03, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x04,
    0x03, 0x11, 0x73, 0x21, 0x31, 0x33, 0x34, 0x91, 0x92, 0xC1, 0xD2, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x06, 0x3F,
    0x02, 0x39, 0x07, 0x61, 0x61, 0xDA, 0xEB, 0xFF, 0xD0, 0xA4, 0xF2, 0x5C, 0xE9, 0x80, 0xF1, 0x80, 0x36, 0xAF, 0xDD, 0x7F,
    0xFF, 0xD1, 0xE9, 0xA6, 0x79, 0x8F, 0xC2, 0xFF, 0xD2, 0x8D, 0x97, 0xD2, 0xFF, 0xD3, 0x6C, 0x0B, 0xFF, 0xD4, 0x5F, 0xFF,
    0xC4, 0x00, 0x1D, 0x10, 0x00, 0x02, 0x01, 0x04, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x21, 0x11, 0x31, 0x61, 0xF0, 0xA1, 0xB1, 0xC1, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x21,
    0x6D, 0x30, 0xCE, 0x97, 0x7B, 0xE9, 0xFF, 0xD0, 0x44, 0xF2, 0x95, 0xFB, 0x55, 0x6B, 0x84, 0xA7, 0xD9, 0xFF, 0xD1, 0x00,
    0x7F, 0xFF, 0xD2, 0xDA, 0xC0, 0xFF, 0xD3, 0xDC, 0xC9, 0xFF, 0xD4, 0x3F, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02,
    0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0xCF, 0xFF, 0xD0, 0x0F, 0xFF, 0xC4, 0x00, 0x1C, 0x11, 0x00, 0x01, 0x04, 0x03, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x11, 0x21, 0x41, 0x61, 0x91, 0xA1, 0xD1,
    0xFF, 0xDA, 0x00, 0x08, 0x01, 0x03, 0x01, 0x01, 0x3F, 0x10, 0x84, 0x16, 0x07, 0x45, 0x9C, 0x9B, 0x2E, 0xD0, 0xBF, 0xFF,
    0xD0, 0xC0, 0x76, 0x3C, 0x5F, 0xFF, 0xC4, 0x00, 0x19, 0x11, 0x01, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x11, 0x21, 0x61, 0xF0, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x02, 0x01, 0x01,
    0x3F, 0x10, 0x5A, 0x0E, 0x30, 0xB7, 0x3F, 0xFF, 0xD0, 0xDB, 0x83, 0xFF, 0xC4, 0x00, 0x1C, 0x10, 0x01, 0x00, 0x03, 0x00,
    0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x11, 0x21, 0x31, 0xA1, 0x51, 0x61,
    0xB1, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x10, 0x2A, 0x4A, 0x3D, 0x45, 0xE3, 0x32, 0xCB, 0xF1, 0x7E,
    0x8D, 0x6F, 0xFF, 0xD0, 0x31, 0xEE, 0x86, 0x52, 0x21, 0xA7, 0x54, 0x15, 0x4A, 0x02, 0xB1, 0x1F, 0xFF, 0xD1, 0x83, 0xFF,
    0x00, 0xFF, 0xD2, 0xEE, 0x67, 0xFF, 0xD3, 0xEC, 0xFE, 0xA7, 0xFF, 0xD4, 0x9F, 0xFF, 0xD9,

    };
    return Bytes(std::begin(kBytes), std::end(kBytes));
}

// The byte offset of the first marker of this type, or 0.
inline size_t FindMarker(const Bytes& jpeg, uint8_t marker) {
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
    return 0;
}

// A profile whose header agrees with its size: length, "acsp", then a pattern.
inline Bytes IccProfile(size_t size) {
    Bytes profile;
    PutBe32(profile, uint32_t(size));
    while (profile.size() < 36) profile.push_back(uint8_t(profile.size() * 7));
    profile.insert(profile.end(), {'a', 'c', 's', 'p'});
    while (profile.size() < size) profile.push_back(uint8_t(profile.size() * 13 + 5));
    return profile;
}

// --- Reproducers of faults found in the decoder path

// A 16-bit binary PNM (maximum value 65535) of w x h: the old decoder read
// past its buffer converting it to 8 bits.
inline Bytes Pnm16(const char* magic, int w, int h, int channels) {
    std::string header = std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n65535\n";
    Bytes file(header.begin(), header.end());
    for (int i = 0; i < w * h * channels; ++i) PutBe16(file, uint32_t(i * 997));
    return file;
}

// A run-length Radiance file cut inside its first scanline: the old decoder
// looped forever on it.
inline Bytes TruncatedHdr() {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8 +X 16\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), {2, 2, 0, 16, 0x82, 0x40});
    return file;
}

inline Bytes Cut(const Bytes& file, size_t n) { return Bytes(file.begin(), file.begin() + std::ptrdiff_t(n)); }

// A stored-deflate PNG whose one block has the reserved type 3.
inline Bytes PngWithBadDeflateBlock() {
    Bytes png = PngSignatureAndHeader(2, 2, 8, 0);
    PutChunk(png, "IDAT", {0x78, 0x01, 0x07, 0, 0, 0, 0});
    PutChunk(png, "IEND", {});
    return png;
}

// A valid JPEG whose frame header claims 10000 x 10000: its few kilobytes of
// scan data cannot hold that many blocks.
inline Bytes JpegClaiming10000Squared() {
    RgbaImage img{64, 64, Bytes(64 * 64 * 4)};
    std::mt19937 rng(8);
    for (uint8_t& b : img.pixels) b = uint8_t(rng());
    Bytes jpg = JpegOf(img);
    const size_t sof = FindMarker(jpg, 0xC0);
    for (size_t at : {sof + 5, sof + 7}) {
        jpg[at] = uint8_t(10000 >> 8);
        jpg[at + 1] = uint8_t(10000 & 255);
    }
    return jpg;
}

// A Huffman table segment of 3 bytes: the decoder reads its 16 code counts
// on into the following segment, where they add up to more than 256 codes and
// overrun its tables (a fuzz find).
inline Bytes JpegWithShortHuffmanTable() {
    Bytes jpg = JpegOf(RedOnBlue());
    const Bytes table = {0xFF, 0xC4, 0, 3, 0x00, 200, 200};
    jpg.insert(jpg.begin() + 2, table.begin(), table.end());
    return jpg;
}

// A run-length TGA whose 96 bytes of packets cannot cover its 36 million
// pixels: the decoder would fill them with zeros, slowly (a fuzz find).
inline Bytes RunLengthTgaClaiming5904x6164() {
    Bytes tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLe16(tga, 5904);
    PutLe16(tga, 6164);
    tga.insert(tga.end(), {24, 0});
    for (int i = 0; i < 24; ++i) tga.insert(tga.end(), {0xFF, uint8_t(i), 40, 200});
    return tga;
}

// A JPEG whose scan stops halfway and is closed by an end-of-image marker:
// the decoder we link read on past the data with a shift of 32 bits (a fuzz
// find) and made the rest of the image up.
inline Bytes JpegScanCutShort() {
    Bytes jpg = JpegOf(RedOnBlue());
    const size_t sos = FindMarker(jpg, 0xDA);
    const size_t data = sos + 2 + ((size_t(jpg[sos + 2]) << 8) | jpg[sos + 3]);
    jpg.resize(data + (jpg.size() - 2 - data) / 2);
    jpg.insert(jpg.end(), {0xFF, 0xD9});
    return jpg;
}

// A restart interval of one MCU whose markers are missing: the decoder
// stopped after the first MCU and left the rest of the image empty.
inline Bytes JpegWithoutItsRestartMarkers() {
    RgbaImage img{40, 24, Bytes(40 * 24 * 4, 255)};
    for (size_t i = 0; i < img.pixels.size(); i += 4) img.pixels[i] = uint8_t(i % 251);
    Bytes jpg = JpegOf(img);  // six MCUs
    const Bytes interval = {0xFF, 0xDD, 0, 4, 0, 1};
    const size_t sos = FindMarker(jpg, 0xDA);
    jpg.insert(jpg.begin() + std::ptrdiff_t(sos), interval.begin(), interval.end());
    return jpg;
}

inline Bytes PsdHeaderOnly() { return Cut(PsdOf(RedOnBlue(), false), 26); }

struct TypeCase {
    const char* name;
    Bytes file;
    RgbaImage expected;
};

// One valid file of each supported type and layout, and the pixels it holds.
inline std::vector<TypeCase> EveryType() {
    const RgbaImage img = RedOnBlue();
    return {
        {"png", PngOf(img), img},
        {"bmp 24-bit", BmpOf(img), Opaque(img)},
        {"tga", TgaOf(img, false), img},
        {"tga run-length", TgaOf(img, true), img},
        {"psd", PsdOf(img, false), Opaque(img)},
        {"psd run-length", PsdOf(img, true), Opaque(img)},
        {"psd 16-bit run-length", PsdOf(img, true, 3, 3, 16), Opaque(img)},
        {"gif", GifOf(img), Opaque(img)},
    };
}

// Files the decoder path must refuse, each with the message it ends in.
struct HostileCase {
    const char* what;
    Bytes file;
    std::string expected;
};

inline std::vector<HostileCase> HostileFiles() {
    const RgbaImage img = RedOnBlue();
    const Bytes png = PngOf(img), tga = TgaOf(img, false), tgaRle = TgaOf(img, true), bmp = BmpOf(img);
    const Bytes psd = PsdOf(img, false), psdRle = PsdOf(img, true), gif = GifOf(img), jpg = JpegOf(img);
    const std::string plain = "P1\n2 2\n0 1\n1 0\n";
    return {
        // Types that are not decoded at all.
        {"16-bit PGM, header only", Cut(Pnm16("P5", 4, 4, 1), 21), kUnsupportedFormat},
        {"16-bit PPM, 200 x 143, valid", Pnm16("P6", 200, 143, 3), kUnsupportedFormat},
        {"ASCII PBM", Bytes(plain.begin(), plain.end()), kUnsupportedFormat},
        {"run-length HDR, truncated", TruncatedHdr(), kUnsupportedFormat},
        {"Softimage PIC", {0x53, 0x80, 0xF6, 0x34, 'P', 'I', 'C', 'T', 0, 0, 0, 0}, kUnsupportedFormat},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, kUnsupportedFormat},
        // Files that end before their pixel data does.
        {"TGA, header only", Cut(tga, 18), kTruncatedFile},
        {"TGA, truncated", Cut(tga, tga.size() - 1), kTruncatedFile},
        {"run-length TGA, header only", Cut(tgaRle, 18), kTruncatedFile},
        {"run-length TGA, truncated", Cut(tgaRle, tgaRle.size() - 3), kTruncatedFile},
        {"run-length TGA of 5904 x 6164 in 114 bytes", RunLengthTgaClaiming5904x6164(), kTruncatedFile},
        {"BMP, header only", Cut(bmp, 54), kTruncatedFile},
        {"BMP, truncated", Cut(bmp, bmp.size() - 4), kTruncatedFile},
        {"PSD, header only", PsdHeaderOnly(), kTruncatedFile},
        {"PSD, truncated", Cut(psd, psd.size() - 1), kTruncatedFile},
        {"run-length PSD, truncated", Cut(psdRle, psdRle.size() - 2), kTruncatedFile},
        {"GIF, header only", Cut(gif, 13 + 768), kTruncatedFile},
        {"GIF, truncated in its image data", Cut(gif, gif.size() - 5), kTruncatedFile},
        {"PNG, no IEND", Cut(png, png.size() - 12), kTruncatedFile},
        {"JPEG, no EOI", Cut(jpg, jpg.size() - 2), kTruncatedFile},
        {"JPEG, header only", Cut(jpg, FindMarker(jpg, 0xDA)), kTruncatedFile},
        {"JPEG of 4 KB claiming 10000 x 10000", JpegClaiming10000Squared(),
         "Decode failed: image data too short for its size"},
        // Messages that name their cause.
        {"PNG with a bad deflate block", PngWithBadDeflateBlock(), "Decode failed: corrupt PNG data"},
        {"PNG of 100000 x 100000", PngSignatureAndHeader(100000, 100000), "Image dimensions exceed supported limit"},
        {"RLE8 BMP", Bmp8Bit(4, 4, 1), "Unsupported image format: RLE8-compressed BMP"},
        {"CMYK PSD", PsdOf(img, false, 4), "Unsupported image format: PSD in CMYK colour mode (only RGB opens)"},
        {"JPEG Huffman table cut short", JpegWithShortHuffmanTable(), "Decode failed: bad DHT header"},
        {"JPEG scan cut short before its end marker", JpegScanCutShort(), "Decode failed: image data too short for its size"},
        {"JPEG restart markers missing", JpegWithoutItsRestartMarkers(), "Decode failed: corrupt JPEG data"},
    };
}

}  // namespace fixtures
