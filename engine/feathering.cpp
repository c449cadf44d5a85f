#include "engine/feathering.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>

#include "engine/colour_metrics.h"
#include "engine/parallel.h"

// Two kinds of box mean live here. The float planes (luma and its products,
// and the guided filter's coefficients) use running single-precision sums
// whose rounding depends on the exact order of adds and subtracts along each
// row and column, so a row is always blurred whole, left to right, and a
// column top to bottom; threads split rows in the row pass and columns in the
// column pass, never a line. The 0/1 mask instead is counted in integers, which
// gives the same result in any order, so it can be split into bands freely and
// an all-keep or all-background window comes out exactly 0 or 1.

namespace {

constexpr int64_t kMinPixelsPerTask = 16384;
// Columns per task in column passes: a multiple of a cache line of floats.
constexpr int64_t kColumnBlock = 16;

int64_t MinRowsPerTask(int64_t width) { return std::max<int64_t>(1, kMinPixelsPerTask / std::max<int64_t>(1, width)); }

// The effective radius along a line of n values: beyond n - 1 the clipped
// window and every running-sum step are the same as at n - 1.
int64_t LineRadius(int32_t r, int64_t n) { return std::min<int64_t>(std::max(r, 0), n - 1); }

int64_t WindowCount(int64_t i, int64_t r, int64_t n) {
    return std::min(n - 1, i + r) - std::max<int64_t>(0, i - r) + 1;
}

float Luma(const uint8_t* px) {
    return (0.299f * float(px[0]) + 0.587f * float(px[1]) + 0.114f * float(px[2])) / 255.0f;
}

// NaN (only from a degenerate eps) counts as keep.
float ClampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Running clipped mean along one line; get(i) yields value i. The order of the
// float operations is the one every blur of this file shares: start with values
// 0..r, then after each output add the entering value and subtract the leaving one.
template <class Get>
void BlurLine(Get get, float* out, int64_t n, int64_t r) {
    float sum = 0.0f;
    for (int64_t i = 0; i <= r; ++i) sum += get(i);
    for (int64_t x = 0; x < n; ++x) {
        out[x] = sum / float(WindowCount(x, r, n));
        if (x + r + 1 < n) sum += get(x + r + 1);
        if (x - r >= 0) sum -= get(x - r);
    }
}

// Counts of non-zero mask bytes in each clipped row window.
void CountLine(const uint8_t* mask, uint16_t* out, int64_t n, int64_t r) {
    int32_t sum = 0;
    for (int64_t i = 0; i <= r; ++i) sum += mask[i] != 0;
    for (int64_t x = 0; x < n; ++x) {
        out[x] = uint16_t(sum);
        if (x + r + 1 < n) sum += mask[x + r + 1] != 0;
        if (x - r >= 0) sum -= mask[x - r] != 0;
    }
}

// Runs body over disjoint blocks of kColumnBlock columns of a width-wide plane.
template <class Body>
void ForColumnBlocks(int64_t width, int64_t rowsPerTask, Body body) {
    int64_t blocks = (width + kColumnBlock - 1) / kColumnBlock;
    int64_t minBlocks = std::max<int64_t>(1, kMinPixelsPerTask / (kColumnBlock * std::max<int64_t>(1, rowsPerTask)));
    ParallelFor(blocks, minBlocks, [&](int64_t b, int64_t e) {
        body(b * kColumnBlock, std::min(width, e * kColumnBlock));
    });
}

// A window of rows of a plane kept in a ring: row y lives in slot y % capacity.
template <class T>
struct RowRing {
    std::vector<T> data;
    int64_t width = 0;
    int64_t capacity = 0;
    RowRing(int64_t w, int64_t cap) : data(size_t(w * cap)), width(w), capacity(cap) {}
    T* Row(int64_t y) { return data.data() + (y % capacity) * width; }
};

SoftMask ZeroMaskOrEmpty(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width * height > kMaxImagePixels) return {};
    return SoftMask(size_t(width * height), 0.0f);
}

SoftMask HardToFloat(const HardMask& mask) {
    SoftMask out(mask.size());
    ParallelFor(int64_t(mask.size()), kMinPixelsPerTask, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) out[size_t(i)] = mask[size_t(i)] != 0 ? 1.0f : 0.0f;
    });
    return out;
}

}  // namespace

void BoxBlurRows(const float* in, int32_t width, int32_t height, int32_t r, std::vector<float>& out) {
    if (!in || width <= 0 || height <= 0) {
        out.clear();
        return;
    }
    const int64_t w = width, h = height, rx = LineRadius(r, w);
    out.resize(size_t(w * h));
    ParallelFor(h, MinRowsPerTask(w), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const float* row = in + y * w;
            BlurLine([row](int64_t i) { return row[i]; }, out.data() + y * w, w, rx);
        }
    });
}

void BoxBlurColumns(const float* in, int32_t width, int32_t height, int32_t r, std::vector<float>& out) {
    if (!in || width <= 0 || height <= 0) {
        out.clear();
        return;
    }
    const int64_t w = width, h = height, ry = LineRadius(r, h);
    out.resize(size_t(w * h));
    // Each column's running sum walks top to bottom; a task keeps the sums of
    // its columns side by side so the rows are read in memory order.
    std::vector<float> sums(size_t(w), 0.0f);
    ForColumnBlocks(w, h, [&](int64_t x0, int64_t x1) {
        float* s = sums.data();
        for (int64_t i = 0; i <= ry; ++i) {
            const float* row = in + i * w;
            for (int64_t x = x0; x < x1; ++x) s[x] += row[x];
        }
        for (int64_t y = 0; y < h; ++y) {
            const float n = float(WindowCount(y, ry, h));
            float* o = out.data() + y * w;
            for (int64_t x = x0; x < x1; ++x) o[x] = s[x] / n;
            if (y + ry + 1 < h) {
                const float* add = in + (y + ry + 1) * w;
                for (int64_t x = x0; x < x1; ++x) s[x] += add[x];
            }
            if (y - ry >= 0) {
                const float* sub = in + (y - ry) * w;
                for (int64_t x = x0; x < x1; ++x) s[x] -= sub[x];
            }
        }
    });
}

void BoxMean(const float* in, int32_t width, int32_t height, int32_t r, std::vector<float>& out) {
    std::vector<float> rows;
    BoxBlurRows(in, width, height, r, rows);
    BoxBlurColumns(rows.empty() ? nullptr : rows.data(), width, height, r, out);
}

SoftMask FeatherMask(const HardMask& mask, int32_t width, int32_t height, int32_t r) {
    if (width <= 0 || height <= 0) return {};
    const int64_t w = width, h = height;
    if (int64_t(mask.size()) != w * h) return ZeroMaskOrEmpty(w, h);
    if (r <= 0) return HardToFloat(mask);

    const int64_t rx = LineRadius(r, w), ry = LineRadius(r, h);
    std::vector<int32_t> columnCounts(static_cast<size_t>(w));
    for (int64_t x = 0; x < w; ++x) columnCounts[size_t(x)] = int32_t(WindowCount(x, rx, w));

    // Bands of rows, each with its own ring of row counts and column sums,
    // allocated here so that no worker thread allocates.
    const int64_t bands = std::min<int64_t>(h, std::max<int64_t>(1, std::min<int64_t>(
                                                   ParallelThreadCount(), (w * h) / kMinPixelsPerTask)));
    const int64_t ringRows = std::min(h, 2 * ry + 2);
    std::vector<RowRing<uint16_t>> rings;
    std::vector<std::vector<int32_t>> sums;
    rings.reserve(size_t(bands));
    sums.reserve(size_t(bands));
    for (int64_t b = 0; b < bands; ++b) {
        rings.emplace_back(w, ringRows);
        sums.emplace_back(size_t(w), 0);
    }
    SoftMask out(size_t(w * h));
    const uint8_t* m = mask.data();
    ParallelFor(bands, 1, [&](int64_t b0, int64_t b1) {
        for (int64_t b = b0; b < b1; ++b) {
            const int64_t y0 = h * b / bands, y1 = h * (b + 1) / bands;
            RowRing<uint16_t>& ring = rings[size_t(b)];
            int32_t* s = sums[size_t(b)].data();
            const int64_t first = std::max<int64_t>(0, y0 - ry), last = std::min(h - 1, y0 + ry);
            for (int64_t i = first; i <= last; ++i) {
                uint16_t* c = ring.Row(i);
                CountLine(m + i * w, c, w, rx);
                for (int64_t x = 0; x < w; ++x) s[x] += c[x];
            }
            for (int64_t y = y0; y < y1; ++y) {
                const int32_t rowsIn = int32_t(WindowCount(y, ry, h));
                float* o = out.data() + y * w;
                for (int64_t x = 0; x < w; ++x) o[x] = float(s[x]) / float(columnCounts[size_t(x)] * rowsIn);
                if (y + 1 >= y1) break;
                if (y - ry >= 0) {
                    const uint16_t* c = ring.Row(y - ry);
                    for (int64_t x = 0; x < w; ++x) s[x] -= c[x];
                }
                if (y + ry + 1 < h) {
                    uint16_t* c = ring.Row(y + ry + 1);
                    CountLine(m + (y + ry + 1) * w, c, w, rx);
                    for (int64_t x = 0; x < w; ++x) s[x] += c[x];
                }
            }
        }
    });
    return out;
}

namespace {

// The guided filter streamed down the image in bands of rows. Per band:
//   1. row sums of I, I*P and I*I (I = luma, P = mask) and row counts of P;
//   2. column sums of those, giving the means and from them A and B per pixel
//      (mP is parked in the output plane until step 4 needs it);
//   3. row sums of A and B;
//   4. column sums of those, giving mA and mB, and the output.
// Each step runs ahead of the next by the radius, so only rings of rows are
// kept, never whole planes beyond the output.
class GuidedStream {
public:
    GuidedStream(const HardMask& mask, const RgbaImage& image, int32_t r, float eps, SoftMask& out)
        : mask_(mask.data()),
          pixels_(image.pixels.data()),
          w_(image.width),
          h_(image.height),
          rx_(LineRadius(r, w_)),
          ry_(LineRadius(r, h_)),
          eps_(eps),
          out_(out.data()),
          band_(BandRows(h_)),
          ri_(w_, RingRows(band_ + 3 * ry_ + 3)),
          rip_(w_, ri_.capacity),
          rii_(w_, ri_.capacity),
          rp_(w_, ri_.capacity),
          a_(w_, RingRows(band_ + ry_ + 1)),
          b_(w_, a_.capacity),
          ra_(w_, RingRows(band_ + 2 * ry_ + 2)),
          rb_(w_, ra_.capacity),
          si_(size_t(w_), 0.0f),
          sip_(size_t(w_), 0.0f),
          sii_(size_t(w_), 0.0f),
          sa_(size_t(w_), 0.0f),
          sb_(size_t(w_), 0.0f),
          sp_(size_t(w_), 0),
          columnCounts_(size_t(w_)) {
        for (int64_t x = 0; x < w_; ++x) columnCounts_[size_t(x)] = int32_t(WindowCount(x, rx_, w_));
    }

    void Run() {
        int64_t rowSums = 0, means = 0, done = 0;
        while (done < h_) {
            const int64_t outTo = std::min(h_, done + band_);
            const int64_t meansTo = std::min(h_, outTo + ry_ + 1);
            const int64_t rowSumsTo = std::min(h_, meansTo + ry_ + 1);
            ForRows(rowSums, rowSumsTo, [this](int64_t y) { RowSumsOfGuide(y); });
            ForColumnBlocks(w_, meansTo - means, [&](int64_t x0, int64_t x1) { MeansAndCoefficients(means, meansTo, x0, x1); });
            ForRows(means, meansTo, [this](int64_t y) { RowSumsOfCoefficients(y); });
            ForColumnBlocks(w_, outTo - done, [&](int64_t x0, int64_t x1) { Output(done, outTo, x0, x1); });
            rowSums = rowSumsTo;
            means = meansTo;
            done = outTo;
        }
    }

private:
    // Enough rows per band to keep thread start-up rare, few enough that the
    // rings stay a small fraction of a plane.
    static int64_t BandRows(int64_t h) { return std::max<int64_t>(16, (h + 15) / 16); }
    int64_t RingRows(int64_t rows) const { return std::min(h_, rows); }

    template <class Fn>
    void ForRows(int64_t y0, int64_t y1, Fn fn) {
        ParallelFor(y1 - y0, MinRowsPerTask(w_), [&](int64_t b, int64_t e) {
            for (int64_t y = y0 + b; y < y0 + e; ++y) fn(y);
        });
    }

    void RowSumsOfGuide(int64_t y) {
        const uint8_t* px = pixels_ + y * w_ * 4;
        const uint8_t* m = mask_ + y * w_;
        float* oi = ri_.Row(y);
        float* oip = rip_.Row(y);
        float* oii = rii_.Row(y);
        const int64_t n = w_, r = rx_;
        float si = 0.0f, sip = 0.0f, sii = 0.0f;
        auto add = [&](int64_t i) {
            const float v = Luma(px + i * 4);
            si += v;
            sip += v * (m[i] != 0 ? 1.0f : 0.0f);
            sii += v * v;
        };
        auto sub = [&](int64_t i) {
            const float v = Luma(px + i * 4);
            si -= v;
            sip -= v * (m[i] != 0 ? 1.0f : 0.0f);
            sii -= v * v;
        };
        for (int64_t i = 0; i <= r; ++i) add(i);
        for (int64_t x = 0; x < n; ++x) {
            const float c = float(WindowCount(x, r, n));
            oi[x] = si / c;
            oip[x] = sip / c;
            oii[x] = sii / c;
            if (x + r + 1 < n) add(x + r + 1);
            if (x - r >= 0) sub(x - r);
        }
        CountLine(m, rp_.Row(y), n, r);
    }

    void MeansAndCoefficients(int64_t y0, int64_t y1, int64_t x0, int64_t x1) {
        float* si = si_.data();
        float* sip = sip_.data();
        float* sii = sii_.data();
        int32_t* sp = sp_.data();
        if (y0 == 0) {
            for (int64_t i = 0; i <= ry_; ++i) Accumulate(i, x0, x1, +1);
        }
        for (int64_t y = y0; y < y1; ++y) {
            const int32_t rowsIn = int32_t(WindowCount(y, ry_, h_));
            const float n = float(rowsIn);
            float* a = a_.Row(y);
            float* b = b_.Row(y);
            float* mpOut = out_ + y * w_;
            for (int64_t x = x0; x < x1; ++x) {
                const float mI = si[x] / n;
                const float mIP = sip[x] / n;
                const float mII = sii[x] / n;
                const float mP = float(sp[x]) / float(columnCounts_[size_t(x)] * rowsIn);
                const float A = (mIP - mI * mP) / (mII - mI * mI + eps_);
                a[x] = A;
                b[x] = mP - A * mI;
                mpOut[x] = mP;
            }
            if (y + ry_ + 1 < h_) Accumulate(y + ry_ + 1, x0, x1, +1);
            if (y - ry_ >= 0) Accumulate(y - ry_, x0, x1, -1);
        }
    }

    void Accumulate(int64_t row, int64_t x0, int64_t x1, int sign) {
        float* si = si_.data();
        float* sip = sip_.data();
        float* sii = sii_.data();
        int32_t* sp = sp_.data();
        const float* i = ri_.Row(row);
        const float* ip = rip_.Row(row);
        const float* ii = rii_.Row(row);
        const uint16_t* p = rp_.Row(row);
        if (sign > 0) {
            for (int64_t x = x0; x < x1; ++x) {
                si[x] += i[x];
                sip[x] += ip[x];
                sii[x] += ii[x];
                sp[x] += p[x];
            }
        } else {
            for (int64_t x = x0; x < x1; ++x) {
                si[x] -= i[x];
                sip[x] -= ip[x];
                sii[x] -= ii[x];
                sp[x] -= p[x];
            }
        }
    }

    void RowSumsOfCoefficients(int64_t y) {
        const float* a = a_.Row(y);
        const float* b = b_.Row(y);
        float* oa = ra_.Row(y);
        float* ob = rb_.Row(y);
        const int64_t n = w_, r = rx_;
        float sa = 0.0f, sb = 0.0f;
        for (int64_t i = 0; i <= r; ++i) {
            sa += a[i];
            sb += b[i];
        }
        for (int64_t x = 0; x < n; ++x) {
            const float c = float(WindowCount(x, r, n));
            oa[x] = sa / c;
            ob[x] = sb / c;
            if (x + r + 1 < n) {
                sa += a[x + r + 1];
                sb += b[x + r + 1];
            }
            if (x - r >= 0) {
                sa -= a[x - r];
                sb -= b[x - r];
            }
        }
    }

    void Output(int64_t y0, int64_t y1, int64_t x0, int64_t x1) {
        float* sa = sa_.data();
        float* sb = sb_.data();
        auto accumulate = [&](int64_t row, bool add) {
            const float* a = ra_.Row(row);
            const float* b = rb_.Row(row);
            if (add) {
                for (int64_t x = x0; x < x1; ++x) {
                    sa[x] += a[x];
                    sb[x] += b[x];
                }
            } else {
                for (int64_t x = x0; x < x1; ++x) {
                    sa[x] -= a[x];
                    sb[x] -= b[x];
                }
            }
        };
        if (y0 == 0) {
            for (int64_t i = 0; i <= ry_; ++i) accumulate(i, true);
        }
        for (int64_t y = y0; y < y1; ++y) {
            const float n = float(WindowCount(y, ry_, h_));
            const uint8_t* px = pixels_ + y * w_ * 4;
            float* o = out_ + y * w_;
            for (int64_t x = x0; x < x1; ++x) {
                const float mP = o[x];
                float v;
                if (mP <= 0.0f) {
                    v = 0.0f;
                } else if (mP >= 1.0f) {
                    v = 1.0f;
                } else {
                    v = ClampUnit((sa[x] / n) * Luma(px + x * 4) + sb[x] / n);
                }
                o[x] = v;
            }
            if (y + ry_ + 1 < h_) accumulate(y + ry_ + 1, true);
            if (y - ry_ >= 0) accumulate(y - ry_, false);
        }
    }

    const uint8_t* mask_;
    const uint8_t* pixels_;
    const int64_t w_, h_, rx_, ry_;
    const float eps_;
    float* out_;
    const int64_t band_;
    RowRing<float> ri_, rip_, rii_;
    RowRing<uint16_t> rp_;
    RowRing<float> a_, b_, ra_, rb_;
    std::vector<float> si_, sip_, sii_, sa_, sb_;
    std::vector<int32_t> sp_;
    std::vector<int32_t> columnCounts_;
};

}  // namespace

SoftMask GuidedRefine(const HardMask& mask, const RgbaImage& image, int32_t r, float eps) {
    if (!IsValidImage(image) || int64_t(mask.size()) != PixelCount(image))
        return ZeroMaskOrEmpty(image.width, image.height);
    if (r <= 0) return HardToFloat(mask);
    SoftMask out(mask.size());
    GuidedStream(mask, image, r, eps, out).Run();
    return out;
}

void UnmixEdgeColors(const RgbaImage& image, const HardMask& mask, SoftMask& soft) {
    if (!IsValidImage(image)) return;
    const int64_t n = PixelCount(image);
    if (int64_t(mask.size()) != n || int64_t(soft.size()) != n) return;
    const Rgb8 bg = EstimateBackgroundColor(image);

    // Channel sums are integers well below 2^53, so exact in any order.
    const int64_t tasks = std::max<int64_t>(1, std::min<int64_t>(ParallelThreadCount(), n / kMinPixelsPerTask));
    struct Sums {
        int64_t r = 0, g = 0, b = 0, count = 0;
    };
    std::vector<Sums> partial(static_cast<size_t>(tasks));
    const uint8_t* px = image.pixels.data();
    ParallelFor(tasks, 1, [&](int64_t t0, int64_t t1) {
        for (int64_t t = t0; t < t1; ++t) {
            Sums s;
            for (int64_t i = n * t / tasks, e = n * (t + 1) / tasks; i < e; ++i) {
                const uint8_t* p = px + i * 4;
                if (mask[size_t(i)] != 0 || p[3] == 0) continue;
                s.r += p[0];
                s.g += p[1];
                s.b += p[2];
                ++s.count;
            }
            partial[size_t(t)] = s;
        }
    });
    Sums total;
    for (const Sums& s : partial) {
        total.r += s.r;
        total.g += s.g;
        total.b += s.b;
        total.count += s.count;
    }
    if (total.count == 0) return;
    const double count = double(total.count);
    const double dr = double(total.r) / count - bg.r;
    const double dg = double(total.g) / count - bg.g;
    const double db = double(total.b) / count - bg.b;
    const double q = dr * dr + dg * dg + db * db;
    if (q < 0.000001) return;

    float* v = soft.data();
    ParallelFor(n, kMinPixelsPerTask, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) {
            const float value = v[i];
            if (!(value > 0.0f && value < 1.0f)) continue;
            const uint8_t* p = px + i * 4;
            double t = (double(int(p[0]) - bg.r) * dr + double(int(p[1]) - bg.g) * dg +
                        double(int(p[2]) - bg.b) * db) / q;
            t = std::clamp(t, 0.0, 1.0);
            v[i] = 0.5f * float(1.0 - t) + 0.5f * value;
        }
    });
}
