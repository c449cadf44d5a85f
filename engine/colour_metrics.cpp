#include "engine/colour_metrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "engine/parallel.h"

namespace {

float FloatFromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
uint32_t BitsOfFloat(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Exact sign of m^3 - x for doubles m (at most 26 significant bits) and x (a
// float): m^2 is exact, and splitting it in halves makes both partial
// products exact, so the comparison never rounds.
int CompareCube(double m, double x) {
    double p = m * m;
    double c = 134217729.0 * p;  // Veltkamp split at 27 bits
    double hi = c - (c - p);
    double lo = p - hi;
    double a = hi * m;
    double b = lo * m;
    double rest = x - a;  // exact: a and x are within a factor of two
    if (b > rest) return 1;
    if (b < rest) return -1;
    return 0;
}

// Cube roots of t in [1, 8) at the middles of 64 slices of each octave, as
// starting points within 0.3% (the octave is the exponent modulo 3).
constexpr double SliceCubeRoot(double t) {
    double y = 1.5;
    for (int i = 0; i < 60; ++i) y = y - (y * y * y - t) / (3.0 * y * y);
    return y;
}
constexpr std::array<double, 192> kCubeRootStart = [] {
    std::array<double, 192> table{};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 64; ++i) {
            double t = (1.0 + (i + 0.5) / 64.0) * double(1 << r);
            table[size_t(r * 64 + i)] = SliceCubeRoot(t);
        }
    }
    return table;
}();

// Cube root of a positive normal double, within a few units of double: a
// table start, then two Halley steps (each cubes the relative error).
inline double CubeRootNewton(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int e = int((bits >> 52) & 0x7FF) - 1023;
    const int q = (e >= 0 ? e : e - 2) / 3;  // floor(e / 3)
    const int r = e - 3 * q;
    const uint64_t mantissa = bits & 0x000FFFFFFFFFFFFFull;
    uint64_t tBits = mantissa | (uint64_t(1023 + r) << 52);
    double t;
    std::memcpy(&t, &tBits, sizeof t);  // t = x / 2^(3q), in [1, 8)
    double y = kCubeRootStart[size_t(r * 64) + size_t(mantissa >> 46)];
    for (int i = 0; i < 2; ++i) {
        double y3 = y * y * y;
        y = y * (y3 + 2.0 * t) / (2.0 * y3 + t);
    }
    uint64_t scaleBits = uint64_t(1023 + q) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return y * scale;
}

// base^2.4 for base in (0, 1], as a double within a few units of double:
// base^2 is exact, and its fifth root comes from Newton steps that approach
// from above.
double Pow24Double(double base) {
    double b2 = base * base;
    double z = 1.0;
    for (int i = 0; i < 200; ++i) {
        double z4 = (z * z) * (z * z);
        double next = (4.0 * z + b2 / z4) / 5.0;
        if (!(next < z)) break;
        z = next;
    }
    // One more step from wherever the descent stopped, to settle the last bit.
    double z4 = (z * z) * (z * z);
    z = (4.0 * z + b2 / z4) / 5.0;
    return b2 * z;
}

// base raised to the single-precision exponent 2.4f (2.400000095367431640625),
// as powf(base, 2.4f) computes it: base^2.4 times base^d for the tiny
// d = 2.4f - 2.4, whose series 1 + t + t^2 / 2 (t = d ln base, |t| < 3e-7) is
// exact far below a double's precision. A double this close settles the
// float rounding; the tests check all 256 values.
double Pow24fDouble(double base) {
    constexpr double kExcess = double(2.4f) - 2.4;  // 9.5367431640625e-8
    const double t = kExcess * std::log(base);
    return Pow24Double(base) * (1.0 + t + 0.5 * t * t);
}

const std::array<float, 256>& LinearTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int c = 0; c < 256; ++c) {
            float v = float(c) / 255.0f;
            if (v <= 0.04045f) {
                t[size_t(c)] = v / 12.92f;
            } else {
                float base = (v + 0.055f) / 1.055f;
                t[size_t(c)] = float(Pow24fDouble(double(base)));
            }
        }
        return t;
    }();
    return table;
}

inline float CubeRootPositive(float x) {
    const double xd = double(x);
    const double y = CubeRootNewton(xd);
    const float f = float(y);
    const uint32_t fb = BitsOfFloat(f);
    const double below = (double(FloatFromBits(fb - 1)) + double(f)) * 0.5;
    const double above = (double(f) + double(FloatFromBits(fb + 1))) * 0.5;
    // The double is far more accurate than the float gap, so the rounding is
    // settled unless it lies right at a midpoint; there, decide exactly (a cube
    // root of a float is never exactly a midpoint).
    const double margin = y * 0x1p-40;
    if (y - below > margin && above - y > margin) return f;
    if (CompareCube(below, xd) > 0) return FloatFromBits(fb - 1);
    if (CompareCube(above, xd) < 0) return FloatFromBits(fb + 1);
    return f;
}

inline float CubeRootInline(float x) {
    if (x > 0.0f && x <= std::numeric_limits<float>::max()) return CubeRootPositive(x);
    if (x == 0.0f || !std::isfinite(x)) return x;  // keeps the sign of zero, NaN and infinities
    return -CubeRootPositive(-x);
}

OkLab OkLabFromLinear(float r, float g, float b) {
    float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
    float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
    float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
    float l3 = CubeRootInline(l);
    float m3 = CubeRootInline(m);
    float s3 = CubeRootInline(s);
    OkLab out;
    out.L = 0.2104542553f * l3 + 0.7936177850f * m3 - 0.0040720468f * s3;
    out.a = 1.9779984951f * l3 - 2.4285922050f * m3 + 0.4505937099f * s3;
    out.b = 0.0259040371f * l3 + 0.7827717662f * m3 - 0.8086757660f * s3;
    return out;
}

Rgb8 PixelRgb(const uint8_t* p) {
    return Rgb8{p[0], p[1], p[2]};
}

}  // namespace

float SrgbToLinear(uint8_t c) {
    return LinearTable()[c];
}

float CubeRootCorrect(float x) {
    return CubeRootInline(x);
}

OkLab SrgbToOkLab(Rgb8 c) {
    const std::array<float, 256>& lin = LinearTable();
    return OkLabFromLinear(lin[c.r], lin[c.g], lin[c.b]);
}

float OkLabDistance(OkLab p, OkLab q) {
    float dL = p.L - q.L;
    float da = p.a - q.a;
    float db = p.b - q.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

void ComputeOkLabImage(const RgbaImage& image, OkLabImage& out) {
    if (!IsValidImage(image)) {
        out.clear();
        return;
    }
    const int64_t width = image.width;
    out.resize(size_t(PixelCount(image)));
    const std::array<float, 256>& lin = LinearTable();
    const uint8_t* pixels = image.pixels.data();
    OkLab* dest = out.data();
    ParallelFor(image.height, 16, [&](int64_t y0, int64_t y1) {
        // Photos repeat colours and backgrounds are runs of one: a small
        // direct-mapped cache of conversions (on the stack, so no allocation
        // can fail on a worker) skips most of the cube roots.
        constexpr int kCacheBits = 11;
        struct Entry {
            uint32_t key;
            OkLab lab;
        };
        std::array<Entry, size_t(1) << kCacheBits> cache;
        for (Entry& e : cache) e.key = 0xFFFFFFFFu;  // no colour has this key
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* p = pixels + y * width * 4;
            OkLab* o = dest + y * width;
            for (int64_t x = 0; x < width; ++x, p += 4) {
                uint32_t key = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
                Entry& e = cache[(key * 0x9E3779B1u) >> (32 - kCacheBits)];
                if (e.key != key) {
                    e.key = key;
                    e.lab = OkLabFromLinear(lin[p[0]], lin[p[1]], lin[p[2]]);
                }
                o[x] = e.lab;
            }
        }
    });
}

OkLabImage ComputeOkLabImage(const RgbaImage& image) {
    OkLabImage out;
    ComputeOkLabImage(image, out);
    return out;
}

float ToleranceToOkLab(int tolerance) {
    int t = std::clamp(tolerance, 0, 255);
    return float(t) / 255.0f * 0.4f;
}

std::vector<const uint8_t*> CollectBorderPixels(const RgbaImage& image) {
    std::vector<const uint8_t*> border;
    if (!IsValidImage(image)) return border;
    const int64_t w = image.width, h = image.height;
    const uint8_t* base = image.pixels.data();
    auto at = [&](int64_t x, int64_t y) { return base + (y * w + x) * 4; };
    int64_t count = (w >= 2 && h >= 2) ? 2 * w + 2 * h - 4 : (h == 1 ? w : h);
    border.reserve(size_t(count));
    for (int64_t x = 0; x < w; ++x) {
        border.push_back(at(x, 0));
        if (h > 1) border.push_back(at(x, h - 1));
    }
    if (h > 2) {
        for (int64_t y = 1; y < h - 1; ++y) {
            border.push_back(at(0, y));
            if (w > 1) border.push_back(at(w - 1, y));
        }
    }
    return border;
}

Rgb8 EstimateBackgroundColor(const RgbaImage& image) {
    if (!IsValidImage(image)) return Rgb8{255, 255, 255};
    std::vector<const uint8_t*> border = CollectBorderPixels(image);
    const size_t n = border.size();
    std::vector<uint8_t> values(n);
    uint8_t median[3] = {255, 255, 255};
    for (int ch = 0; ch < 3; ++ch) {
        for (size_t i = 0; i < n; ++i) values[i] = border[i][ch];
        auto mid = values.begin() + std::ptrdiff_t(n / 2);
        std::nth_element(values.begin(), mid, values.end());
        median[ch] = *mid;
    }
    return Rgb8{median[0], median[1], median[2]};
}

int EstimateAutoTolerance(const RgbaImage& image) {
    if (!IsValidImage(image)) return 32;
    const OkLab bl = SrgbToOkLab(EstimateBackgroundColor(image));
    std::vector<const uint8_t*> border = CollectBorderPixels(image);
    const size_t n = border.size();
    if (n == 0) return 32;
    std::vector<float> distances;
    distances.reserve(n);
    for (const uint8_t* p : border) distances.push_back(OkLabDistance(SrgbToOkLab(PixelRgb(p)), bl));
    size_t k = size_t(double(n) * 0.95);
    if (k > n - 1) k = n - 1;
    auto kth = distances.begin() + std::ptrdiff_t(k);
    std::nth_element(distances.begin(), kth, distances.end());
    float t = *kth / 0.4f * 255.0f * 1.3f;
    if (!(t < 256.0f)) return 255;  // also keeps the conversion below in range
    int tol = int(t);
    return std::clamp(tol, 4, 255);
}

std::vector<OkLab> ClusterBorderColors(const RgbaImage& image, int k) {
    std::vector<OkLab> centres;
    if (!IsValidImage(image) || k <= 1) return centres;
    std::vector<const uint8_t*> border = CollectBorderPixels(image);
    const size_t n = border.size();
    if (n == 0) return centres;
    const size_t step = std::max<size_t>(1, n / 4096);
    std::vector<OkLab> samples;
    samples.reserve(n / step + 1);
    for (size_t i = 0; i < n; i += step) samples.push_back(SrgbToOkLab(PixelRgb(border[i])));
    const int64_t sampleCount = int64_t(samples.size());
    const int64_t kk = std::min<int64_t>(k, sampleCount);
    centres.resize(size_t(kk));
    for (int64_t i = 0; i < kk; ++i) centres[size_t(i)] = samples[size_t(sampleCount * i / kk)];

    std::vector<int32_t> assignment(samples.size(), 0);
    struct Sum {
        float L = 0, a = 0, b = 0;
        int64_t count = 0;
    };
    std::vector<Sum> sums(static_cast<size_t>(kk));
    for (int pass = 0; pass < 10; ++pass) {
        bool changed = false;
        for (size_t s = 0; s < samples.size(); ++s) {
            int32_t best = 0;
            float bestDistance = OkLabDistance(samples[s], centres[0]);
            for (int64_t c = 1; c < kk; ++c) {
                float d = OkLabDistance(samples[s], centres[size_t(c)]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = int32_t(c);
                }
            }
            if (best != assignment[s]) {
                assignment[s] = best;
                changed = true;
            }
        }
        std::fill(sums.begin(), sums.end(), Sum{});
        for (size_t s = 0; s < samples.size(); ++s) {
            Sum& sum = sums[size_t(assignment[s])];
            sum.L += samples[s].L;
            sum.a += samples[s].a;
            sum.b += samples[s].b;
            ++sum.count;
        }
        for (int64_t c = 0; c < kk; ++c) {
            const Sum& sum = sums[size_t(c)];
            if (sum.count == 0) continue;
            float count = float(sum.count);
            centres[size_t(c)] = OkLab{sum.L / count, sum.a / count, sum.b / count};
        }
        if (!changed) break;
    }
    return centres;
}
