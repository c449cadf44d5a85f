// Small images for the fill, wand and despeckle tests, and the plain
// single-threaded fill the fast one must match exactly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/auto_removal.h"
#include "engine/despeckle.h"
#include "test_support/test_images.h"

inline int CountSet(const HardMask& m) { return int(std::count_if(m.begin(), m.end(), [](uint8_t v) { return v != 0; })); }

// Rows of '#' (1) and '.' (0), for masks drawn in the test source.
inline std::string MaskPicture(const HardMask& m, int32_t w) {
    // The newline follows the last pixel of a row, so a complete mask ends with one. w must not be
    // 0, as it is the divisor.
    std::string s;
    for (size_t i = 0; i < m.size(); ++i) {
        s += m[i] ? '#' : '.';
        if ((i + 1) % size_t(w) == 0) s += '\n';
    }
    return s;
}

// A photo-like random scene: a few flat colours in rectangles and discs over a
// background, per-pixel noise, some holes of alpha 0 and some partial alpha.
inline RgbaImage RandomScene(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    // Both bounds are included. Each call advances the shared generator, so inserting a draw
    // changes the rest of the scene.
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Rgba palette[] = {{235, 238, 240, 255}, {200, 40, 30, 255}, {30, 60, 190, 255}, {20, 20, 20, 255},
                            {120, 200, 90, 255}};
    RgbaImage img = SolidImage(w, h, palette[0]);
    const int shapes = uni(1, 6);
    for (int s = 0; s < shapes; ++s) {
        // Entry 0 is the background colour, so a shape can also erase part of an earlier one.
        Rgba c = palette[uni(0, 4)];
        int cx = uni(0, w - 1), cy = uni(0, h - 1), rx = uni(0, std::max(1, w / 3)), ry = uni(0, std::max(1, h / 3));
        bool disc = uni(0, 1) == 1;
        for (int y = std::max(0, cy - ry); y <= std::min(h - 1, cy + ry); ++y)
            for (int x = std::max(0, cx - rx); x <= std::min(w - 1, cx + rx); ++x) {
                // A radius of 0 would divide by zero. The loop then visits only the centre line,
                // where the offset is 0 anyway.
                double dx = rx ? double(x - cx) / rx : 0, dy = ry ? double(y - cy) / ry : 0;
                if (!disc || dx * dx + dy * dy <= 1.0) SetPixel(img, x, y, c);
            }
    }
    // One noise strength for the whole image; at 0 the areas stay perfectly flat.
    const int noise = uni(0, 40);
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            img.pixels[i + c] = uint8_t(std::clamp(int(img.pixels[i + c]) + uni(-noise, noise), 0, 255));
        // Rolls 0 and 1 make a hole, 2 and 3 give partial alpha, and the other 96 leave the pixel
        // opaque.
        int roll = uni(0, 99);
        if (roll < 2) img.pixels[i + 3] = 0;
        else if (roll < 4) img.pixels[i + 3] = uint8_t(uni(1, 254));
    }
    return img;
}

// The fill exactly as written: one PixelMatches per test, the literal spans,
// and the gradient reference taken from the filled run.
inline void ReferenceFloodFill(const RgbaImage& image, const OkLabImage* lab, const RemovalParams& params,
                               std::vector<FloodSeed> stack, HardMask& mask) {
    // Tolerances outside the byte range are accepted and clamped, so 300 acts as 255.
    const int t = std::clamp(params.tolerance, 0, 255);
    const int32_t w = image.width, h = image.height;
    while (!stack.empty()) {
        FloodSeed s = stack.back();
        stack.pop_back();
        // A seed is tested again when popped, because spans filled since it was pushed may have
        // changed the mask.
        if (!PixelMatches(image, lab, params, t, mask, s.x, s.y, s)) continue;
        // The run grows both ways against the seed's own reference, even with gradientAdapt;
        // references change only from row to row.
        int32_t left = s.x, right = s.x;
        while (left > 0 && PixelMatches(image, lab, params, t, mask, left - 1, s.y, s)) --left;
        while (right < w - 1 && PixelMatches(image, lab, params, t, mask, right + 1, s.y, s)) ++right;
        for (int32_t i = left; i <= right; ++i) mask[size_t(s.y) * size_t(w) + size_t(i)] = 1;
        // The row below is pushed last and so popped first. With gradientAdapt this order can
        // matter, since the reference depends on the path taken.
        for (int32_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= h) continue;
            bool previous = false;
            // Looks one column past each end, so the fill also spreads diagonally: a run from 3 to
            // 5 tests columns 2 to 6.
            for (int32_t j = std::max(left - 1, 0); j <= std::min(right + 1, w - 1); ++j) {
                FloodSeed ref = s;
                if (params.gradientAdapt) {
                    // Column of the filled run nearest to j. For the diagonal step at column 2
                    // beside a run from 3 to 5, the colour comes from column 3.
                    size_t c = size_t(s.y) * size_t(w) + size_t(std::clamp(j, left, right));
                    ref.refRgb = {image.pixels[c * 4], image.pixels[c * 4 + 1], image.pixels[c * 4 + 2]};
                    if (lab) ref.refLab = (*lab)[c];
                }
                bool matched = PixelMatches(image, lab, params, t, mask, j, ny, ref);
                // Pushes one seed for each stretch of matching pixels, at its left end. With
                // gradientAdapt the seed carries the reference of that first column alone.
                if (matched && !previous) {
                    ref.x = j;
                    ref.y = ny;
                    stack.push_back(ref);
                }
                previous = matched;
            }
        }
    }
}

// Two buffers take turns as input and output, so no pass reads what it is writing. The order of
// the four flags is part of the expected result.
inline void ReferenceDespeckle(HardMask& mask, int32_t w, int32_t h) {
    HardMask a, b;
    MorphologyPass(mask, a, w, h, false);
    MorphologyPass(a, b, w, h, true);
    MorphologyPass(b, a, w, h, true);
    MorphologyPass(a, b, w, h, false);
    mask = b;
}

// Automatic removal built straight from its steps on top of the reference fill.
inline HardMask ReferenceAutoMask(const RgbaImage& image, RemovalParams p) {
    HardMask mask(size_t(image.width) * size_t(image.height), 0);
    if (p.autoTolerance) p.tolerance = EstimateAutoTolerance(image);
    // Cluster centres are OkLab colours and are compared with lab[i] below, so the lab image has
    // to be built whenever they are used.
    if (p.colorCount >= 2) p.perceptual = true;
    Rgb8 bg = EstimateBackgroundColor(image);
    std::vector<OkLab> centres = p.colorCount >= 2 ? ClusterBorderColors(image, p.colorCount) : std::vector<OkLab>{};
    OkLabImage lab = p.perceptual ? ComputeOkLabImage(image) : OkLabImage{};
    std::vector<FloodSeed> seeds;
    for (const uint8_t* px : CollectBorderPixels(image)) {
        // Turns the pointer into a pixel index, which works because it points into image.pixels.
        // With width 7, byte offset 40 is pixel 10, at x = 3 and y = 1.
        size_t i = size_t(px - image.pixels.data()) / 4;
        FloodSeed s{int32_t(i % size_t(image.width)), int32_t(i / size_t(image.width)), bg, SrgbToOkLab(bg)};
        // gradientAdapt takes precedence over the cluster centres: each border pixel then starts
        // from its own colour.
        if (p.gradientAdapt) {
            s.refRgb = {px[0], px[1], px[2]};
            s.refLab = p.perceptual ? lab[i] : SrgbToOkLab(s.refRgb);
        } else if (!centres.empty()) {
            size_t best = 0;
            // Strict comparison, so on equal distances the earlier centre wins.
            for (size_t k = 1; k < centres.size(); ++k)
                if (OkLabDistance(lab[i], centres[k]) < OkLabDistance(lab[i], centres[best])) best = k;
            s.refLab = centres[best];
        }
        seeds.push_back(s);
    }
    ReferenceFloodFill(image, p.perceptual ? &lab : nullptr, p, seeds, mask);
    if (p.cleanup) ReferenceDespeckle(mask, image.width, image.height);
    return mask;
}
