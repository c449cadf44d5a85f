#include "engine/auto_removal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/bit_rows.h"
#include "engine/despeckle.h"
#include "engine/parallel.h"

namespace {

constexpr int64_t kRowsPerChunk = 16;
// Beyond this many distinct fixed references the bit planes cost more than they save.
constexpr int kMaxPackedRefs = 8;

int ClampTolerance(int t) { return std::clamp(t, 0, 255); }

bool RgbWithin(const uint8_t* px, Rgb8 ref, int t) {
    int dr = std::abs(int(px[0]) - int(ref.r));
    int dg = std::abs(int(px[1]) - int(ref.g));
    int db = std::abs(int(px[2]) - int(ref.b));
    return std::max(dr, std::max(dg, db)) <= t;
}

// Same expression and order as OkLabDistance, so the comparison is bit-identical.
bool LabWithin(const OkLab& p, const OkLab& q, float limit) {
    float dl = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return std::sqrt(dl * dl + da * da + db * db) <= limit;
}

bool SameLab(const OkLab& p, const OkLab& q) { return std::memcmp(&p, &q, sizeof(OkLab)) == 0; }

bool UseLab(const RgbaImage& image, const OkLabImage* okLab, const RemovalParams& params) {
    return params.perceptual && okLab && int64_t(okLab->size()) == PixelCount(image);
}

// Bits of word k of a row that lie in columns [lo, hi].
uint64_t ColumnRangeBits(int32_t k, int32_t lo, int32_t hi) {
    const int32_t first = k == lo >> 6 ? lo & 63 : 0, last = k == hi >> 6 ? hi & 63 : 63;
    const uint64_t below = last == 63 ? ~uint64_t(0) : (uint64_t(2) << last) - 1;
    return (~uint64_t(0) << first) & below;
}

struct PlaneSeed {
    int32_t x;
    int32_t y;
    int32_t ref;
};

// Bit planes of the fill: for each fixed reference the pixels that match it
// (alpha above 0 and within the tolerance), and the pixels already marked.
// Whether a pixel matches a fixed reference does not depend on the order of
// the fill, so the planes are computed for all pixels in parallel first; the
// sequential fill then tests "matches and not marked" 64 pixels at a time,
// with exactly the seed order and spans of the straightforward fill.
struct FillPlanes {
    int32_t width = 0;
    int32_t height = 0;
    int32_t wordsPerRow = 0;
    std::vector<uint64_t> match;   // one plane per reference
    std::vector<uint64_t> filled;

    const uint64_t* MatchRow(int32_t ref, int32_t y) const {
        return match.data() + (int64_t(ref) * height + y) * wordsPerRow;
    }
    uint64_t* FilledRow(int32_t y) { return filled.data() + int64_t(y) * wordsPerRow; }
};

void RunPlaneFill(FillPlanes& planes, std::vector<PlaneSeed>& stack) {
    const int32_t width = planes.width, height = planes.height, wpr = planes.wordsPerRow;
    while (!stack.empty()) {
        const PlaneSeed s = stack.back();
        stack.pop_back();
        const uint64_t* m = planes.MatchRow(s.ref, s.y);
        uint64_t* f = planes.FilledRow(s.y);
        auto avail = [&](int32_t k) { return m[k] & ~f[k]; };
        const int32_t kx = s.x >> 6, bx = s.x & 63;
        if (!((avail(kx) >> bx) & 1)) continue;

        int32_t k = kx;
        uint64_t stop = ~avail(k) & ((uint64_t(1) << bx) - 1);
        while (!stop && k > 0) stop = ~avail(--k);
        const int32_t left = stop ? k * 64 + 64 - std::countl_zero(stop) : 0;
        k = kx;
        stop = ~avail(k) & (bx == 63 ? 0 : ~uint64_t(0) << (bx + 1));
        while (!stop && k + 1 < wpr) stop = ~avail(++k);
        const int32_t right = std::min(stop ? k * 64 + std::countr_zero(stop) - 1 : wpr * 64 - 1, width - 1);
        for (k = left >> 6; k <= right >> 6; ++k) f[k] |= ColumnRangeBits(k, left, right);

        const int32_t j0 = std::max(left - 1, 0), j1 = std::min(right + 1, width - 1);
        for (int32_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= height) continue;
            const uint64_t* nm = planes.MatchRow(s.ref, ny);
            const uint64_t* nf = planes.FilledRow(ny);
            uint64_t carry = 0;  // the column before j0 counts as not matching
            for (k = j0 >> 6; k <= j1 >> 6; ++k) {
                const uint64_t a = nm[k] & ~nf[k] & ColumnRangeBits(k, j0, j1);
                uint64_t starts = a & ~((a << 1) | carry);
                carry = a >> 63;
                for (; starts; starts &= starts - 1) stack.push_back({k * 64 + std::countr_zero(starts), ny, s.ref});
            }
        }
    }
}

// Match bytes (1 = not marked, alpha above 0, within the tolerance) for n
// consecutive pixels, against one fixed colour or pixel by pixel against a
// reference row. Branch-free with unaliased pointers so they vectorise.
uint8_t AbsDiff(uint8_t a, uint8_t b) { return a > b ? uint8_t(a - b) : uint8_t(b - a); }

template <bool kMasked = true>
void SpanHitsFixedRgb(const uint8_t* __restrict px, const uint8_t* __restrict mask, int32_t n, Rgb8 ref, int t,
                      uint8_t* __restrict out) {
    const uint8_t tt = uint8_t(t);  // byte arithmetic keeps sixteen pixels per vector
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* q = px + i * 4;
        const uint8_t d = std::max(AbsDiff(q[0], ref.r), std::max(AbsDiff(q[1], ref.g), AbsDiff(q[2], ref.b)));
        uint8_t hit = uint8_t((d <= tt) & (q[3] != 0));
        if constexpr (kMasked) hit &= uint8_t(mask[i] == 0);
        out[i] = hit;
    }
}

void SpanHitsAdjacentRgb(const uint8_t* __restrict px, const uint8_t* __restrict refPx, const uint8_t* __restrict mask,
                         int32_t n, int t, uint8_t* __restrict out) {
    const uint8_t tt = uint8_t(t);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* q = px + i * 4;
        const uint8_t* c = refPx + i * 4;
        const uint8_t d = std::max(AbsDiff(q[0], c[0]), std::max(AbsDiff(q[1], c[1]), AbsDiff(q[2], c[2])));
        out[i] = uint8_t((d <= tt) & (q[3] != 0) & (mask[i] == 0));
    }
}

void SpanHitsFixedLab(const uint8_t* px, const OkLab* lab, const uint8_t* mask, int32_t n, const OkLab& ref,
                      float limit, uint8_t* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = uint8_t(!mask[i] && px[i * 4 + 3] != 0 && LabWithin(lab[i], ref, limit));
}

void SpanHitsAdjacentLab(const uint8_t* px, const OkLab* lab, const OkLab* refLab, const uint8_t* mask, int32_t n,
                         float limit, uint8_t* out) {
    for (int32_t i = 0; i < n; ++i)
        out[i] = uint8_t(!mask[i] && px[i * 4 + 3] != 0 && LabWithin(lab[i], refLab[i], limit));
}

// The general fill, testing colours as it goes: needed with gradient adapt,
// where each candidate compares with its neighbour in the row just filled.
// Match bytes are computed a span at a time; the runs, spans and seed order
// are those of the pixel-by-pixel fill.
template <bool kLab>
void FillDirect(const RgbaImage& image, const OkLab* lab, const RemovalParams& params, int t, float limit,
                std::vector<FloodSeed>& stack, uint8_t* mask) {
    const int32_t width = image.width, height = image.height;
    const uint8_t* px = image.pixels.data();
    std::vector<uint8_t> hitBuffer(static_cast<size_t>(width) + 8);
    uint8_t* hits = hitBuffer.data();
    // Fixed reference, pixels [i, i + n) of the image.
    auto fixedHits = [&](int64_t i, int32_t n, const FloodSeed& ref, uint8_t* out) {
        if constexpr (kLab) SpanHitsFixedLab(px + i * 4, lab + i, mask + i, n, ref.refLab, limit, out);
        else SpanHitsFixedRgb(px + i * 4, mask + i, n, ref.refRgb, t, out);
    };
    // Pixels [i, i + n) against the pixels [r, r + n).
    auto adjacentHits = [&](int64_t i, int64_t r, int32_t n, uint8_t* out) {
        if constexpr (kLab) SpanHitsAdjacentLab(px + i * 4, lab + i, lab + r, mask + i, n, limit, out);
        else SpanHitsAdjacentRgb(px + i * 4, px + r * 4, mask + i, n, t, out);
    };
    const bool adapt = params.gradientAdapt;
    while (!stack.empty()) {
        FloodSeed s = stack.back();
        stack.pop_back();
        const int64_t rowStart = int64_t(s.y) * width;
        fixedHits(rowStart + s.x, 1, s, hits);
        if (!hits[0]) continue;

        // Extend in growing chunks: short runs test few extra pixels, long runs few chunks.
        int32_t right = width - 1;
        for (int32_t x = s.x + 1, chunk = 16; x < width; x += chunk, chunk = std::min(chunk * 2, 1024)) {
            const int32_t n = std::min(chunk, width - x);
            fixedHits(rowStart + x, n, s, hits);
            const uint8_t* miss = static_cast<const uint8_t*>(std::memchr(hits, 0, size_t(n)));
            if (miss) {
                right = x + int32_t(miss - hits) - 1;
                break;
            }
        }
        int32_t left = 0;
        for (int32_t x = s.x, chunk = 16; x > 0; x -= chunk, chunk = std::min(chunk * 2, 1024)) {
            const int32_t n = std::min(chunk, x);
            fixedHits(rowStart + x - n, n, s, hits);
            int32_t i = n - 1;
            while (i >= 0 && hits[i]) --i;
            if (i >= 0) {
                left = x - n + i + 1;
                break;
            }
        }
        std::memset(mask + rowStart + left, 1, size_t(right - left + 1));

        const int32_t j0 = std::max(left - 1, 0), j1 = std::min(right + 1, width - 1);
        const int32_t n = j1 - j0 + 1;
        for (int32_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= height) continue;
            const int64_t nStart = int64_t(ny) * width;
            // Usually the row the fill came from: all marked, nothing can match.
            if (!std::memchr(mask + nStart + j0, 0, size_t(n))) continue;
            if (adapt) {
                // The reference of each candidate is the filled pixel beside it; the
                // columns just outside the run failed to match (usually the
                // subject), so they take the run's end pixel instead.
                adjacentHits(nStart + left, rowStart + left, right - left + 1, hits + (left - j0));
                if (j0 < left) adjacentHits(nStart + j0, rowStart + left, 1, hits);
                if (j1 > right) adjacentHits(nStart + j1, rowStart + right, 1, hits + (j1 - j0));
            } else {
                fixedHits(nStart + j0, n, s, hits);
            }
            // Seeds go to the first pixel of each run of hits, eight bytes per step.
            std::memset(hits + n, 0, 8);
            uint64_t carry = 0;
            for (int32_t i = 0; i < n; i += 8) {
                uint64_t w;
                std::memcpy(&w, hits + i, 8);
                uint64_t starts = w & ~((w << 8) | carry);
                carry = w >> 56;
                for (; starts; starts &= starts - 1) {
                    FloodSeed seed = s;
                    const int32_t j = j0 + i + std::countr_zero(starts) / 8;
                    if (adapt) {
                        const int64_t r = rowStart + std::clamp(j, left, right);
                        seed.refRgb = {px[r * 4], px[r * 4 + 1], px[r * 4 + 2]};
                        if (lab) seed.refLab = lab[r];
                    }
                    seed.x = j;
                    seed.y = ny;
                    stack.push_back(seed);
                }
            }
        }
    }
}

// Index of each seed's reference among at most kMaxPackedRefs distinct ones,
// or false when there are more.
bool CollectRefs(const std::vector<FloodSeed>& seeds, bool useLab, std::vector<FloodSeed>& refs,
                 std::vector<uint8_t>& index) {
    index.resize(seeds.size());
    for (size_t s = 0; s < seeds.size(); ++s) {
        const FloodSeed& seed = seeds[s];
        size_t k = 0;
        for (; k < refs.size(); ++k) {
            bool same = useLab ? SameLab(refs[k].refLab, seed.refLab)
                               : (refs[k].refRgb.r == seed.refRgb.r && refs[k].refRgb.g == seed.refRgb.g &&
                                  refs[k].refRgb.b == seed.refRgb.b);
            if (same) break;
        }
        if (k == refs.size()) {
            if (refs.size() == kMaxPackedRefs) return false;
            refs.push_back(seed);
        }
        index[s] = uint8_t(k);
    }
    return true;
}

// One row of match bytes (1 = alpha above 0 and within the tolerance).
void MatchRowLab(const OkLab* lab, const uint8_t* px, uint8_t* out, int32_t width, const OkLab& ref, float limit) {
    for (int32_t x = 0; x < width; ++x) out[x] = uint8_t(px[x * 4 + 3] != 0 && LabWithin(lab[x], ref, limit));
}

// Builds the planes and runs the fill when the seeds carry at most
// kMaxPackedRefs distinct references (always so without gradient adapt in
// automatic removal and the wand). preset, if given, holds pixels already marked.
// With useLab and no lab image the colours are converted row by row.
bool FillFixedRefs(const RgbaImage& image, bool useLab, const OkLab* lab, int t, float limit,
                   std::vector<FloodSeed>& seeds, const HardMask* preset, FillPlanes& planes) {
    std::vector<FloodSeed> refs;
    std::vector<uint8_t> refIndex;
    if (!CollectRefs(seeds, useLab, refs, refIndex)) return false;
    const int32_t width = image.width, height = image.height, wpr = WordsPerRow(width);
    planes.width = width;
    planes.height = height;
    planes.wordsPerRow = wpr;
    planes.match.assign(refs.size() * size_t(height) * size_t(wpr), 0);
    planes.filled.assign(size_t(height) * size_t(wpr), 0);
    const uint8_t* px = image.pixels.data();
    ParallelFor(height, kRowsPerChunk, [&](int64_t y0, int64_t y1) {
        std::vector<uint8_t> bytes(static_cast<size_t>(width));
        // Without an OKLab image each row is converted on its own: the whole
        // image would cost 12 bytes a pixel to allocate and fill.
        RgbaImage rowImage{width, 1, std::vector<uint8_t>(useLab && !lab ? size_t(width) * 4 : 0)};
        OkLabImage rowLab;
        for (int64_t y = y0; y < y1; ++y) {
            const int64_t row = y * width;
            if (useLab && !lab) {
                std::memcpy(rowImage.pixels.data(), px + row * 4, size_t(width) * 4);
                ComputeOkLabImage(rowImage, rowLab);
            }
            const OkLab* labRow = lab ? lab + row : rowLab.data();
            for (size_t k = 0; k < refs.size(); ++k) {
                if (useLab) MatchRowLab(labRow, px + row * 4, bytes.data(), width, refs[k].refLab, limit);
                else SpanHitsFixedRgb<false>(px + row * 4, nullptr, width, refs[k].refRgb, t, bytes.data());
                PackRow(bytes.data(), width, planes.match.data() + (int64_t(k) * height + y) * wpr);
            }
            if (preset) PackRow(preset->data() + row, width, planes.FilledRow(int32_t(y)));
        }
    });
    std::vector<PlaneSeed> stack;
    stack.reserve(std::max<size_t>(seeds.size(), 2 * (size_t(width) + size_t(height))));
    for (size_t s = 0; s < seeds.size(); ++s) {
        const FloodSeed& seed = seeds[s];
        if (seed.x < 0 || seed.y < 0 || seed.x >= width || seed.y >= height) continue;
        stack.push_back({seed.x, seed.y, refIndex[s]});
    }
    seeds.clear();
    RunPlaneFill(planes, stack);
    return true;
}

void UnpackFilled(const FillPlanes& planes, HardMask& mask) {
    mask.resize(size_t(int64_t(planes.width) * planes.height));
    ParallelFor(planes.height, kRowsPerChunk, [&](int64_t y0, int64_t y1) {
        uint8_t* out = mask.data();
        for (int64_t y = y0; y < y1; ++y)
            UnpackRow(planes.filled.data() + y * planes.wordsPerRow, planes.width, out + y * planes.width);
    });
}

}  // namespace

bool PixelMatches(const RgbaImage& image, const OkLabImage* okLab, const RemovalParams& params, int t,
                  const HardMask& mask, int32_t x, int32_t y, const FloodSeed& ref) {
    if (!IsValidImage(image) || int64_t(mask.size()) != PixelCount(image)) return false;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    int64_t i = int64_t(y) * image.width + x;
    if (mask[size_t(i)] != 0) return false;
    const uint8_t* px = image.pixels.data() + i * 4;
    if (px[3] == 0) return false;
    if (UseLab(image, okLab, params)) return OkLabDistance((*okLab)[size_t(i)], ref.refLab) <= ToleranceToOkLab(t);
    return RgbWithin(px, ref.refRgb, ClampTolerance(t));
}

void FloodFillMask(const RgbaImage& image, const OkLabImage* okLab, const RemovalParams& params,
                   std::vector<FloodSeed>& seeds, HardMask& mask) {
    if (!IsValidImage(image) || int64_t(mask.size()) != PixelCount(image)) {
        seeds.clear();
        return;
    }
    const int t = ClampTolerance(params.tolerance);
    const float limit = ToleranceToOkLab(t);
    const OkLab* lab = UseLab(image, okLab, params) ? okLab->data() : nullptr;
    // Any set byte counts as marked; the filled mask holds only 0 and 1.
    FillPlanes planes;
    if (!params.gradientAdapt && FillFixedRefs(image, lab != nullptr, lab, t, limit, seeds, &mask, planes)) {
        UnpackFilled(planes, mask);
        return;
    }
    for (uint8_t& m : mask) m = m ? 1 : 0;
    std::vector<FloodSeed> stack;
    stack.reserve(seeds.size() + 2 * (size_t(image.width) + size_t(image.height)));
    for (const FloodSeed& s : seeds)
        if (s.x >= 0 && s.y >= 0 && s.x < image.width && s.y < image.height) stack.push_back(s);
    seeds.clear();
    // In RGB mode the seeds' refLab is never read, so only the OKLab mode carries it along.
    if (lab) FillDirect<true>(image, lab, params, t, limit, stack, mask.data());
    else FillDirect<false>(image, nullptr, params, t, limit, stack, mask.data());
}

namespace {

// A fill into a new mask, optionally despeckled. The fixed-reference fill
// needs no OKLab image and hands its packed result straight to despeckle.
HardMask FillNewMask(const RgbaImage& image, const RemovalParams& p, std::vector<FloodSeed>& seeds, bool cleanup) {
    HardMask mask;
    FillPlanes planes;
    const int t = ClampTolerance(p.tolerance);
    if (!p.gradientAdapt && FillFixedRefs(image, p.perceptual, nullptr, t, ToleranceToOkLab(t), seeds, nullptr, planes)) {
        if (cleanup) DespecklePacked(planes.filled, image.width, image.height, mask);
        else UnpackFilled(planes, mask);
        return mask;
    }
    OkLabImage lab;
    if (p.perceptual) ComputeOkLabImage(image, lab);
    mask.assign(size_t(PixelCount(image)), 0);
    FloodFillMask(image, p.perceptual ? &lab : nullptr, p, seeds, mask);
    if (cleanup) DespeckleMask(mask, image.width, image.height);
    return mask;
}

}  // namespace

HardMask FloodFillNewMask(const RgbaImage& image, const RemovalParams& params, std::vector<FloodSeed>& seeds) {
    if (!IsValidImage(image)) {
        seeds.clear();
        return {};
    }
    return FillNewMask(image, params, seeds, false);
}

HardMask ComputeAutoMask(const RgbaImage& image, const RemovalParams& params) {
    if (!IsValidImage(image)) return {};
    RemovalParams p = params;
    if (p.autoTolerance) p.tolerance = EstimateAutoTolerance(image);
    if (p.colorCount >= 2) p.perceptual = true;
    const Rgb8 bg = EstimateBackgroundColor(image);
    const OkLab bgLab = SrgbToOkLab(bg);
    std::vector<OkLab> centres;
    if (p.colorCount >= 2) centres = ClusterBorderColors(image, p.colorCount);

    // A border pixel's OKLab entry is SrgbToOkLab of its colour, so the seeds
    // need no OKLab image.
    std::vector<FloodSeed> seeds;
    seeds.reserve(2 * (size_t(image.width) + size_t(image.height)));
    const uint8_t* base = image.pixels.data();
    for (const uint8_t* px : CollectBorderPixels(image)) {
        const int64_t i = (px - base) / 4;
        const Rgb8 colour{px[0], px[1], px[2]};
        FloodSeed s;
        s.x = int32_t(i % image.width);
        s.y = int32_t(i / image.width);
        if (p.gradientAdapt) {
            s.refRgb = colour;
            s.refLab = SrgbToOkLab(colour);
        } else if (centres.empty()) {
            s.refRgb = bg;
            s.refLab = bgLab;
        } else {
            const OkLab lab = SrgbToOkLab(colour);
            size_t best = 0;
            float bestDistance = OkLabDistance(lab, centres[0]);
            for (size_t k = 1; k < centres.size(); ++k) {
                float d = OkLabDistance(lab, centres[k]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = k;
                }
            }
            s.refRgb = bg;
            s.refLab = centres[best];
        }
        seeds.push_back(s);
    }
    return FillNewMask(image, p, seeds, p.cleanup);
}
