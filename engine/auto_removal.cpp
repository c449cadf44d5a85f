#include "engine/auto_removal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/despeckle.h"
#include "engine/parallel.h"

namespace {

static_assert(std::endian::native == std::endian::little, "the byte scans below assume little-endian words");

constexpr int64_t kRowsPerChunk = 16;
constexpr uint8_t kFilled = 0x80;
// Fixed references are packed as one bit each below kFilled.
constexpr int kMaxPackedRefs = 7;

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

uint64_t Load8(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Byte scans over a row of fill states. 'pattern' holds the seed's reference
// bit in every byte; a byte matches when it has that bit.
int32_t FindMatch(const uint8_t* row, int32_t from, int32_t end, uint64_t pattern) {
    while (from + 8 <= end) {
        uint64_t m = Load8(row + from) & pattern;
        if (m) return from + std::countr_zero(m) / 8;
        from += 8;
    }
    while (from < end && !(row[from] & pattern)) ++from;
    return from;
}

int32_t FindNonMatch(const uint8_t* row, int32_t from, int32_t end, uint64_t pattern) {
    while (from + 8 <= end) {
        uint64_t m = ~Load8(row + from) & pattern;
        if (m) return from + std::countr_zero(m) / 8;
        from += 8;
    }
    while (from < end && (row[from] & pattern)) ++from;
    return from;
}

// Lowest index in [stop, from] such that every byte from it up to 'from' matches.
int32_t ExtendLeft(const uint8_t* row, int32_t from, int32_t stop, uint64_t pattern) {
    int32_t x = from;  // row[x] is known to match
    while (x - 8 >= stop) {
        uint64_t m = ~Load8(row + x - 8) & pattern;
        if (m) return x - 8 + (63 - std::countl_zero(m)) / 8 + 1;
        x -= 8;
    }
    while (x > stop && (row[x - 1] & pattern)) --x;
    return x;
}

struct PackedSeed {
    int32_t x;
    int32_t y;
    uint64_t pattern;
};

// The fill over precomputed match bits: with fixed references (no gradient
// adapt) whether a pixel matches a seed's reference does not depend on the
// order, so it is computed for all pixels in parallel first and the sequential
// fill only tests bits. The seed order and the spans are exactly those of the
// straightforward fill.
void FillPacked(uint8_t* state, int32_t width, int32_t height, std::vector<PackedSeed>& stack) {
    while (!stack.empty()) {
        PackedSeed s = stack.back();
        stack.pop_back();
        uint8_t* row = state + int64_t(s.y) * width;
        if (!(row[s.x] & s.pattern)) continue;
        int32_t left = ExtendLeft(row, s.x, 0, s.pattern);
        int32_t right = FindNonMatch(row, s.x + 1, width, s.pattern) - 1;
        std::memset(row + left, kFilled, size_t(right - left + 1));
        int32_t j0 = std::max(left - 1, 0), end = std::min(right + 1, width - 1) + 1;
        for (int32_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= height) continue;
            const uint8_t* nrow = state + int64_t(ny) * width;
            int32_t j = FindMatch(nrow, j0, end, s.pattern);
            while (j < end) {
                stack.push_back({j, ny, s.pattern});
                j = FindMatch(nrow, FindNonMatch(nrow, j + 1, end, s.pattern), end, s.pattern);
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

// Per-pixel match bits against each fixed reference; set bytes become kFilled.
// Written without branches on the pixel data so the loops vectorise.
void MarkMatchesRgb(const uint8_t* px, const std::vector<FloodSeed>& refs, int t, int64_t begin, int64_t end,
                    uint8_t* state) {
    for (size_t k = 0; k < refs.size(); ++k) {
        const int r = refs[k].refRgb.r, g = refs[k].refRgb.g, b = refs[k].refRgb.b;
        const uint8_t bit = uint8_t(1u << k);
        for (int64_t i = begin; i < end; ++i) {
            const uint8_t* q = px + i * 4;
            int d = std::max(std::abs(q[0] - r), std::max(std::abs(q[1] - g), std::abs(q[2] - b)));
            uint8_t within = uint8_t((d <= t) & (q[3] != 0));
            uint8_t s = state[i];
            if (k == 0) s = s ? kFilled : 0;
            state[i] = uint8_t(s | ((s & kFilled) ? 0 : within * bit));
        }
    }
}

void MarkMatchesLab(const OkLab* lab, const uint8_t* px, const std::vector<FloodSeed>& refs, float limit,
                    int64_t begin, int64_t end, uint8_t* state) {
    for (int64_t i = begin; i < end; ++i) {
        if (state[i]) {
            state[i] = kFilled;
            continue;
        }
        uint8_t bits = 0;
        if (px[i * 4 + 3] != 0)
            for (size_t k = 0; k < refs.size(); ++k)
                if (LabWithin(lab[i], refs[k].refLab, limit)) bits |= uint8_t(1u << k);
        state[i] = bits;
    }
}

void FillWithFixedRefs(const RgbaImage& image, const OkLab* lab, int t, float limit,
                       const std::vector<FloodSeed>& refs, const std::vector<uint8_t>& refIndex,
                       std::vector<FloodSeed>& seeds, HardMask& mask) {
    const int32_t width = image.width, height = image.height;
    const uint8_t* px = image.pixels.data();
    uint8_t* state = mask.data();
    // The mask itself holds the fill state: kFilled for marked pixels, else one
    // bit per reference the pixel matches (alpha 0 matches none).
    ParallelFor(height, kRowsPerChunk, [&](int64_t y0, int64_t y1) {
        const int64_t begin = y0 * width, end = y1 * width;
        if (lab) MarkMatchesLab(lab, px, refs, limit, begin, end, state);
        else MarkMatchesRgb(px, refs, t, begin, end, state);
    });
    std::vector<PackedSeed> stack;
    stack.reserve(std::max<size_t>(seeds.size(), 2 * (size_t(width) + size_t(height))));
    for (size_t s = 0; s < seeds.size(); ++s) {
        const FloodSeed& seed = seeds[s];
        if (seed.x < 0 || seed.y < 0 || seed.x >= width || seed.y >= height) continue;
        stack.push_back({seed.x, seed.y, uint64_t(1u << refIndex[s]) * 0x0101010101010101ull});
    }
    seeds.clear();
    FillPacked(state, width, height, stack);
    ParallelFor(height, kRowsPerChunk, [&](int64_t y0, int64_t y1) {
        for (int64_t i = y0 * width, e = y1 * width; i < e; ++i) state[i] = state[i] >> 7;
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
    if (!params.gradientAdapt) {
        std::vector<FloodSeed> refs;
        std::vector<uint8_t> refIndex;
        if (CollectRefs(seeds, lab != nullptr, refs, refIndex)) {
            FillWithFixedRefs(image, lab, t, limit, refs, refIndex, seeds, mask);
            return;
        }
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
    FloodFillMask(image, haveLab ? &lab : nullptr, p, seeds, mask);
    if (p.cleanup) DespeckleMask(mask, image.width, image.height);
    return mask;
}
