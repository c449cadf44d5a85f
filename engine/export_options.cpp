#include "engine/export_options.h"

#include <algorithm>
#include <cstring>

#include "engine/edge_bleed.h"
#include "engine/parallel.h"

namespace {

// First and last visible column of each row; first > last for an empty row.
struct RowSpan {
    int32_t first;
    int32_t last;
};

bool SameSize(const TrimRect& r, const RgbaImage& image) {
    return r.x0 == 0 && r.y0 == 0 && r.x1 == image.width && r.y1 == image.height;
}

// Crops in place. Each row moves to a lower address and its new place ends
// before the next row's old place begins, so rows copied in order never
// overwrite one still to come.
void CropInPlace(RgbaImage& image, const TrimRect& r) {
    if (SameSize(r, image)) return;
    const int64_t w = image.width, nw = r.x1 - r.x0, nh = r.y1 - r.y0;
    uint8_t* px = image.pixels.data();
    for (int64_t y = 0; y < nh; ++y)
        std::memmove(px + y * nw * 4, px + ((r.y0 + y) * w + r.x0) * 4, size_t(nw * 4));
    // The spare capacity goes with the copy once it is written; shrinking
    // now would hold both buffers at once.
    image.pixels.resize(size_t(nw * nh * 4));
    image.width = int32_t(nw);
    image.height = int32_t(nh);
}

}  // namespace

TrimRect TrimRectForAlpha(const RgbaImage& image, int32_t padding) {
    if (!IsValidImage(image)) return {};
    const int32_t w = image.width, h = image.height;
    const uint8_t* px = image.pixels.data();
    std::vector<RowSpan> spans(static_cast<size_t>(h));
    ParallelFor(h, 16, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* alpha = px + y * w * 4 + 3;
            int32_t first = 0, last = w - 1;
            while (first < w && alpha[int64_t(first) * 4] == 0) ++first;
            while (last > first && alpha[int64_t(last) * 4] == 0) --last;
            spans[size_t(y)] = {first, last};
        }
    });
    TrimRect box{w, h, 0, 0};
    for (int32_t y = 0; y < h; ++y) {
        const RowSpan s = spans[size_t(y)];
        if (s.first > s.last) continue;
        box.x0 = std::min(box.x0, s.first);
        box.x1 = std::max(box.x1, s.last + 1);
        box.y0 = std::min(box.y0, y);
        box.y1 = y + 1;
    }
    if (box.x0 >= box.x1) return {0, 0, w, h};  // nothing visible: keep the whole image
    const int32_t p = std::clamp(padding, kTrimPaddingRange.minValue, kTrimPaddingRange.maxValue);
    return {std::max(0, box.x0 - p), std::max(0, box.y0 - p), std::min(w, box.x1 + p), std::min(h, box.y1 + p)};
}

RgbaImage TrimToContent(const RgbaImage& image, int32_t padding) {
    if (!IsValidImage(image)) return {};
    const TrimRect r = TrimRectForAlpha(image, padding);
    if (SameSize(r, image)) return image;
    const int64_t w = image.width, nw = r.x1 - r.x0, nh = r.y1 - r.y0;
    RgbaImage out{int32_t(nw), int32_t(nh), std::vector<uint8_t>(size_t(nw * nh * 4))};
    ParallelFor(nh, 32, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y)
            std::memcpy(out.pixels.data() + y * nw * 4, image.pixels.data() + ((r.y0 + y) * w + r.x0) * 4, size_t(nw * 4));
    });
    return out;
}

std::vector<uint8_t> AlphaPlane(const RgbaImage& image) {
    if (!IsValidImage(image)) return {};
    const int64_t n = PixelCount(image);
    std::vector<uint8_t> alpha(static_cast<size_t>(n));
    const uint8_t* px = image.pixels.data();
    ParallelFor(n, 1 << 16, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) alpha[size_t(i)] = px[i * 4 + 3];
    });
    return alpha;
}

std::vector<uint8_t> ApplyExportOptions(RgbaImage& image, const ExportOptions& options) {
    if (!IsValidImage(image)) return {};
    if (options.trim) CropInPlace(image, TrimRectForAlpha(image, options.padding));
    if (options.maskOnly) return AlphaPlane(image);
    if (options.bleed) BleedEdgeColours(image);
    return {};
}
