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

// The general fill, testing colours as it goes: needed with gradient adapt,
// where each candidate compares with its neighbour in the row just filled.
template <bool kLab>
void FillDirect(const RgbaImage& image, const OkLab* lab, const RemovalParams& params, int t, float limit,
                std::vector<FloodSeed>& stack, uint8_t* mask) {
    const int32_t width = image.width, height = image.height;
    const uint8_t* px = image.pixels.data();
    auto matches = [&](int64_t i, const FloodSeed& ref) {
        if (mask[i] || px[i * 4 + 3] == 0) return false;
        if constexpr (kLab) return LabWithin(lab[i], ref.refLab, limit);
        else return RgbWithin(px + i * 4, ref.refRgb, t);
    };
    const bool adapt = params.gradientAdapt;
    while (!stack.empty()) {
        FloodSeed s = stack.back();
        stack.pop_back();
        const int64_t rowStart = int64_t(s.y) * width;
        if (!matches(rowStart + s.x, s)) continue;
        int32_t left = s.x, right = s.x;
        while (left > 0 && matches(rowStart + left - 1, s)) --left;
        while (right < width - 1 && matches(rowStart + right + 1, s)) ++right;
        std::memset(mask + rowStart + left, 1, size_t(right - left + 1));
        const int32_t j0 = std::max(left - 1, 0), j1 = std::min(right + 1, width - 1);
        for (int32_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= height) continue;
            const int64_t nStart = int64_t(ny) * width;
            FloodSeed ref = s;
            bool previous = false;
            for (int32_t j = j0; j <= j1; ++j) {
                if (adapt) {
                    // The reference is a filled pixel of this run: the columns just
                    // outside it failed to match and are usually the subject.
                    int64_t r = rowStart + std::clamp(j, left, right);
                    ref.refRgb = {px[r * 4], px[r * 4 + 1], px[r * 4 + 2]};
                    if (lab) ref.refLab = lab[r];
                }
                bool matched = matches(nStart + j, ref);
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
// Branch-free with unaliased pointers so the loop vectorises.
void MatchRowRgb(const uint8_t* __restrict px, uint8_t* __restrict out, int32_t width, Rgb8 ref, int t) {
    const int r = ref.r, g = ref.g, b = ref.b;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* q = px + x * 4;
        int dr = q[0] - r, dg = q[1] - g, db = q[2] - b;
        dr = dr < 0 ? -dr : dr;
        dg = dg < 0 ? -dg : dg;
        db = db < 0 ? -db : db;
        out[x] = uint8_t((std::max(dr, std::max(dg, db)) <= t) & (q[3] != 0));
    }
}

void MatchRowLab(const OkLab* lab, const uint8_t* px, uint8_t* out, int32_t width, const OkLab& ref, float limit) {
    for (int32_t x = 0; x < width; ++x) out[x] = uint8_t(px[x * 4 + 3] != 0 && LabWithin(lab[x], ref, limit));
}

// Builds the planes and runs the fill when the seeds carry at most
// kMaxPackedRefs distinct references (always so without gradient adapt in
// automatic removal and the wand). preset, if given, holds pixels already marked.
bool FillFixedRefs(const RgbaImage& image, const OkLab* lab, int t, float limit, std::vector<FloodSeed>& seeds,
                   const HardMask* preset, FillPlanes& planes) {
    std::vector<FloodSeed> refs;
    std::vector<uint8_t> refIndex;
    if (!CollectRefs(seeds, lab != nullptr, refs, refIndex)) return false;
    const int32_t width = image.width, height = image.height, wpr = WordsPerRow(width);
    planes.width = width;
    planes.height = height;
    planes.wordsPerRow = wpr;
    planes.match.assign(refs.size() * size_t(height) * size_t(wpr), 0);
    planes.filled.assign(size_t(height) * size_t(wpr), 0);
    const uint8_t* px = image.pixels.data();
    ParallelFor(height, kRowsPerChunk, [&](int64_t y0, int64_t y1) {
        std::vector<uint8_t> bytes(static_cast<size_t>(width));
        for (int64_t y = y0; y < y1; ++y) {
            const int64_t row = y * width;
            for (size_t k = 0; k < refs.size(); ++k) {
                if (lab) MatchRowLab(lab + row, px + row * 4, bytes.data(), width, refs[k].refLab, limit);
                else MatchRowRgb(px + row * 4, bytes.data(), width, refs[k].refRgb, t);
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
    if (!params.gradientAdapt && FillFixedRefs(image, lab, t, limit, seeds, &mask, planes)) {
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

HardMask ComputeAutoMask(const RgbaImage& image, const RemovalParams& params) {
    if (!IsValidImage(image)) return {};
    HardMask mask(size_t(PixelCount(image)), 0);
    RemovalParams p = params;
    if (p.autoTolerance) p.tolerance = EstimateAutoTolerance(image);
    if (p.colorCount >= 2) p.perceptual = true;
    const Rgb8 bg = EstimateBackgroundColor(image);
    const OkLab bgLab = SrgbToOkLab(bg);
    std::vector<OkLab> centres;
    if (p.colorCount >= 2) centres = ClusterBorderColors(image, p.colorCount);
    OkLabImage lab;
    if (p.perceptual) ComputeOkLabImage(image, lab);
    const bool haveLab = !lab.empty();

    std::vector<FloodSeed> seeds;
    seeds.reserve(2 * (size_t(image.width) + size_t(image.height)));
    const uint8_t* base = image.pixels.data();
    for (const uint8_t* px : CollectBorderPixels(image)) {
        int64_t i = (px - base) / 4;
        FloodSeed s;
        s.x = int32_t(i % image.width);
        s.y = int32_t(i / image.width);
        if (p.gradientAdapt) {
            s.refRgb = {px[0], px[1], px[2]};
            s.refLab = haveLab ? lab[size_t(i)] : SrgbToOkLab(s.refRgb);
        } else if (centres.empty()) {
            s.refRgb = bg;
            s.refLab = bgLab;
        } else {
            size_t best = 0;
            float bestDistance = OkLabDistance(lab[size_t(i)], centres[0]);
            for (size_t k = 1; k < centres.size(); ++k) {
                float d = OkLabDistance(lab[size_t(i)], centres[k]);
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
    // The fixed-reference fill hands its packed result straight to despeckle.
    FillPlanes planes;
    if (!p.gradientAdapt && FillFixedRefs(image, haveLab && p.perceptual ? lab.data() : nullptr,
                                          std::clamp(p.tolerance, 0, 255), ToleranceToOkLab(p.tolerance), seeds,
                                          nullptr, planes)) {
        if (p.cleanup) DespecklePacked(planes.filled, image.width, image.height, mask);
        else UnpackFilled(planes, mask);
        return mask;
    }
    FloodFillMask(image, haveLab ? &lab : nullptr, p, seeds, mask);
    if (p.cleanup) DespeckleMask(mask, image.width, image.height);
    return mask;
}
