// Draws the program's own pictures: the application icon (six PNG sizes in one
// .ico), the 64 x 64 hand picture for the pan cursor, the logo bitmap and the
// sample photo that the run command opens. Everything is drawn from shapes here;
// the results are committed, so the build never runs this.
//
//   g++ -O2 -std=c++20 -I/usr/include/stb tools/make_pictures.cpp -o /tmp/make_pictures
//   /tmp/make_pictures .        (writes resources/*.png, resources/quillfen.ico, samples/*)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;  // straight alpha, 0..1
};

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Rgba> px;
    Canvas(int w, int h, Rgba fill = {}) : width(w), height(h), px(size_t(w) * h, fill) {}
    Rgba& at(int x, int y) { return px[size_t(y) * width + x]; }
};

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
float Mix(float a, float b, float t) { return a + (b - a) * t; }
Rgba Hex(uint32_t rgb, float a = 1) {
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a};
}

// "Over" compositing of a colour with coverage onto a straight-alpha pixel.
void Blend(Rgba& dst, Rgba src, float coverage) {
    float sa = Clamp01(src.a * coverage);
    if (sa <= 0) return;
    float da = dst.a * (1 - sa);
    float oa = sa + da;
    dst.r = (src.r * sa + dst.r * da) / oa;
    dst.g = (src.g * sa + dst.g * da) / oa;
    dst.b = (src.b * sa + dst.b * da) / oa;
    dst.a = oa;
}

// Signed distances (negative inside) in whatever unit the caller works in.
float SdRoundRect(float x, float y, float x0, float y0, float x1, float y1, float r) {
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    float hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}
float SdCapsule(float x, float y, float ax, float ay, float bx, float by, float r) {
    float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    float t = Clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
    return std::hypot(px - dx * t, py - dy * t) - r;
}
float SdEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    // Good enough near the edge for anti-aliasing: scaled radial distance.
    float nx = (x - cx) / rx, ny = (y - cy) / ry;
    float k = std::hypot(nx, ny);
    float grad = std::hypot(nx / rx, ny / ry);
    return grad > 0 ? (k * k - 1) / (2 * std::max(grad, 1e-6f)) / std::max(k, 1e-3f) : -std::min(rx, ry);
}

// Coverage of a shape for a pixel from its distance in pixels.
float Coverage(float distancePx) { return Clamp01(0.5f - distancePx); }

std::vector<uint8_t> ToBytes(const Canvas& c) {
    std::vector<uint8_t> out(size_t(c.width) * c.height * 4);
    for (size_t i = 0; i < c.px.size(); ++i) {
        const Rgba& p = c.px[i];
        out[i * 4 + 0] = uint8_t(std::lround(Clamp01(p.r) * 255));
        out[i * 4 + 1] = uint8_t(std::lround(Clamp01(p.g) * 255));
        out[i * 4 + 2] = uint8_t(std::lround(Clamp01(p.b) * 255));
        out[i * 4 + 3] = uint8_t(std::lround(Clamp01(p.a) * 255));
    }
    return out;
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::vector<uint8_t> EncodePng(const Canvas& c) {
    std::vector<uint8_t> bytes = ToBytes(c);
    std::vector<uint8_t> png;
    stbi_write_png_to_func(AppendBytes, &png, c.width, c.height, 4, bytes.data(), c.width * 4);
    return png;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The application mark in unit coordinates: a blue tile holding a sheet whose
// right half is a transparency checkerboard, with an amber sparkle.
Canvas DrawIcon(int size) {
    Canvas c(size, size);
    float s = float(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float u = (x + 0.5f) / s, v = (y + 0.5f) / s;
            Rgba& p = c.at(x, y);
            float tile = SdRoundRect(u, v, 0.04f, 0.04f, 0.96f, 0.96f, 0.2f) * s;
            Rgba blue = Hex(0x0067C0);
            Rgba deep = Hex(0x0D4A80);
            Rgba tileColour{Mix(blue.r, deep.r, v), Mix(blue.g, deep.g, v), Mix(blue.b, deep.b, v), 1};
            Blend(p, tileColour, Coverage(tile));
            float sheet = SdRoundRect(u, v, 0.2f, 0.26f, 0.8f, 0.8f, 0.06f) * s;
            Rgba sheetColour = Hex(0xFFFFFF);
            if (u > 0.5f) {
                int cells = size >= 32 ? 6 : 4;
                int cx = int((u - 0.2f) / 0.6f * cells), cy = int((v - 0.26f) / 0.54f * cells);
                if ((cx + cy) % 2) sheetColour = Hex(0xC9D3DD);
            }
            Blend(p, sheetColour, Coverage(sheet));
            // Four-pointed sparkle: a star from two thin diamonds.
            float sx = std::fabs(u - 0.74f), sy = std::fabs(v - 0.25f);
            float star = std::min(sx / 0.05f + sy / 0.19f, sx / 0.19f + sy / 0.05f) - 1;
            Blend(p, Hex(0xFDB528), Coverage(star * 0.05f * s));
        }
    }
    return c;
}

std::vector<uint8_t> BuildIco(const std::vector<int>& sizes) {
    std::vector<std::vector<uint8_t>> images;
    for (int size : sizes) images.push_back(EncodePng(DrawIcon(size)));
    std::vector<uint8_t> ico;
    auto put16 = [&](uint32_t v) { ico.push_back(uint8_t(v)); ico.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    put16(0);
    put16(1);
    put16(uint32_t(sizes.size()));
    uint32_t offset = 6 + 16 * uint32_t(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        ico.push_back(uint8_t(sizes[i] >= 256 ? 0 : sizes[i]));
        ico.push_back(uint8_t(sizes[i] >= 256 ? 0 : sizes[i]));
        ico.push_back(0);   // no palette
        ico.push_back(0);   // reserved
        put16(1);           // planes
        put16(32);          // bits per pixel
        put32(uint32_t(images[i].size()));
        put32(offset);
        offset += uint32_t(images[i].size());
    }
    for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
    return ico;
}

// A white open hand with a black outline: palm, four fingers and a thumb,
// drawn 4x4 supersampled so the outline stays crisp at 64 pixels.
Canvas DrawHand() {
    const int n = 64;
    Canvas c(n, n);
    struct Finger { float ax, ay, bx, by, r; };
    const Finger fingers[] = {
        {20.5f, 30, 18.5f, 11.5f, 4.3f}, {29.5f, 28, 29.0f, 7.0f, 4.3f},
        {38.5f, 28, 39.0f, 8.5f, 4.3f},  {47.0f, 31, 48.5f, 15.0f, 4.0f},
    };
    const Finger thumb = {19, 44, 8.5f, 30, 4.6f};
    auto fingerDist = [&](float x, float y, int i) {
        const Finger& f = i < 4 ? fingers[i] : thumb;
        return SdCapsule(x, y, f.ax, f.ay, f.bx, f.by, f.r);
    };
    auto handDist = [&](float x, float y) {
        float d = SdRoundRect(x, y, 15.5f, 26, 52, 56, 9);
        for (int i = 0; i < 5; ++i) d = std::min(d, fingerDist(x, y, i));
        return d;
    };
    const float outline = 2.0f;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float ink = 0, white = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    float fx = x + (sx + 0.5f) / 4, fy = y + (sy + 0.5f) / 4;
                    float d = handDist(fx, fy);
                    if (d > 0) continue;
                    bool edge = d > -outline;
                    // Lines between neighbouring fingers, down to the palm.
                    for (int i = 0; i < 5 && !edge; ++i) {
                        float fd = fingerDist(fx, fy, i);
                        if (fd > -outline / 2 && fd < outline / 2 && fy < 30.5f) edge = true;
                    }
                    if (edge) ink += 1; else white += 1;
                }
            }
            float a = (ink + white) / 16;
            if (a <= 0) continue;
            float w = white / (ink + white);
            c.at(x, y) = {w, w, w, a};
        }
    }
    return c;
}

// The maker's logo: the application mark beside a stroked "QUILLFEN" wordmark.
Canvas DrawLogo() {
    const int w = 396, h = 92;
    Canvas c(w, h);
    Canvas mark = DrawIcon(84);
    for (int y = 0; y < 84; ++y)
        for (int x = 0; x < 84; ++x) c.at(x + 4, y + 4) = mark.at(x, y);
    // Letters as strokes in a 10 x 14 cell.
    auto letter = [](char ch) -> std::vector<std::array<float, 4>> {
        switch (ch) {
            case 'Q': return {{2, 0, 8, 0}, {8, 0, 10, 3}, {10, 3, 10, 11}, {10, 11, 8, 14}, {8, 14, 2, 14},
                              {2, 14, 0, 11}, {0, 11, 0, 3}, {0, 3, 2, 0}, {6, 10, 10, 15}};
            case 'U': return {{0, 0, 0, 11}, {0, 11, 3, 14}, {3, 14, 7, 14}, {7, 14, 10, 11}, {10, 11, 10, 0}};
            case 'I': return {{1, 0, 1, 14}};
            case 'L': return {{0, 0, 0, 14}, {0, 14, 9, 14}};
            case 'F': return {{0, 0, 0, 14}, {0, 0, 9, 0}, {0, 7, 7, 7}};
            case 'E': return {{0, 0, 0, 14}, {0, 0, 9, 0}, {0, 7, 7, 7}, {0, 14, 9, 14}};
            case 'N': return {{0, 14, 0, 0}, {0, 0, 10, 14}, {10, 14, 10, 0}};
        }
        return {};
    };
    const std::string word = "QUILLFEN";
    const float scale = 2.7f, baseX = 104, baseY = 27, advance = 13.0f;
    std::vector<std::array<float, 4>> strokes;
    float ox = baseX;
    for (size_t i = 0; i < word.size(); ++i, ox += (word[i - 1] == 'I' ? 6.0f : advance) * scale) {
        for (auto s : letter(word[i]))
            strokes.push_back({ox + s[0] * scale, baseY + s[1] * scale, ox + s[2] * scale, baseY + s[3] * scale});
    }
    Rgba ink = Hex(0x0D4A80);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f, d = 1e9f;
            for (auto& s : strokes) d = std::min(d, SdCapsule(fx, fy, s[0], s[1], s[2], s[3], 3.2f));
            Blend(c.at(x, y), ink, Coverage(d));
        }
    }
    return c;
}

// A product photo: a glazed teal mug with a red band and a handle, lit from the
// upper left, casting a soft shadow on a plain warm-grey studio backdrop with
// sensor noise. The backdrop touches every border, the mug none.
Canvas DrawSample() {
    const int w = 1400, h = 1000;
    std::mt19937 rng(20261220);
    std::normal_distribution<float> noise(0.0f, 1.6f / 255);
    Rgba backdrop = Hex(0xE6E2DC);
    Canvas c(w, h, backdrop);
    const float bodyX0 = 480, bodyX1 = 860, topY = 260, bottomY = 800, rimRy = 46;
    const float cx = (bodyX0 + bodyX1) / 2, rx = (bodyX1 - bodyX0) / 2;
    Rgba glaze = Hex(0x1F7F86), band = Hex(0xC0392B), inside = Hex(0x15575C);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            Rgba& p = c.at(x, y);
            // Soft contact shadow on the backdrop.
            float k = std::hypot((fx - cx - 40) / (rx + 90), (fy - bottomY - 8) / 42);
            float shadow = Clamp01((1.25f - k) / 0.65f) * 0.24f;
            p.r *= 1 - shadow; p.g *= 1 - shadow; p.b *= 1 - shadow;

            // Handle: an elliptical ring right of the body, shaded across its thickness.
            float hd = std::fabs(SdEllipse(fx, fy, bodyX1 + 10, 520, 110, 150)) - 26;
            if (hd < 1 && fx > bodyX1 - 20) {
                float t = Clamp01(-hd / 26);
                float light = 0.55f + 0.45f * std::sqrt(t) - 0.2f * Clamp01((fy - 520) / 170);
                Blend(p, {glaze.r * light, glaze.g * light, glaze.b * light, 1}, Coverage(hd));
            }

            // Body: a cylinder with an elliptical bottom, lit by the cosine across x.
            float bd = std::max(std::fabs(fx - cx) - rx, std::max(topY - fy, fy - bottomY));
            bd = std::min(bd, SdEllipse(fx, fy, cx, bottomY, rx, rimRy));
            bd = std::min(bd, SdEllipse(fx, fy, cx, topY, rx, rimRy));
            if (bd < 1) {
                float nx = Clamp01((fx - bodyX0) / (2 * rx)) * 2 - 1;
                float nz = std::sqrt(std::max(0.0f, 1 - nx * nx));
                float diffuse = std::max(0.0f, -0.55f * nx + 0.83f * nz);
                float light = 0.30f + 0.75f * diffuse;
                float spec = std::pow(Clamp01(1 - std::fabs(nx + 0.45f) * 6), 3) * 0.55f;
                bool inBand = fy > 560 && fy < 620;
                Rgba base = inBand ? band : glaze;
                Rgba col{base.r * light + spec, base.g * light + spec, base.b * light + spec, 1};
                Blend(p, col, Coverage(bd));
            }
            // Opening: the inner wall, darker towards the back, and a light rim.
            float od = SdEllipse(fx, fy, cx, topY, rx - 14, rimRy - 8);
            float rimD = SdEllipse(fx, fy, cx, topY, rx, rimRy);
            if (rimD < 1) Blend(p, Hex(0xA9D3D2), Coverage(rimD));
            if (od < 1) {
                float depth = Clamp01((fy - (topY - rimRy)) / (2 * rimRy));
                float light = 0.55f + 0.35f * depth;
                Blend(p, {inside.r * light, inside.g * light, inside.b * light, 1}, Coverage(od));
            }
            float n = noise(rng);
            p.r += n; p.g += n; p.b += n * 1.2f;
        }
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = argc > 1 ? argv[1] : ".";
    bool ok = true;
    ok &= WriteFile(root + "/resources/quillfen.ico", BuildIco({16, 24, 32, 48, 64, 128}));
    ok &= WriteFile(root + "/resources/hand.png", EncodePng(DrawHand()));
    ok &= WriteFile(root + "/resources/logo.png", EncodePng(DrawLogo()));
    Canvas sample = DrawSample();
    std::vector<uint8_t> rgba = ToBytes(sample);
    std::vector<uint8_t> rgb(size_t(sample.width) * sample.height * 3);
    for (size_t i = 0, n = size_t(sample.width) * sample.height; i < n; ++i)
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = rgba[i * 4 + k];
    std::string samplePath = root + "/samples/sample-product.jpg";
    ok &= stbi_write_jpg(samplePath.c_str(), sample.width, sample.height, 3, rgb.data(), 92) != 0;
    if (!ok) std::fprintf(stderr, "make_pictures: could not write every file under %s\n", root.c_str());
    return ok ? 0 : 1;
}
