#include "engine/feathering.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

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
// Pixels in one band of the guided filter's stream.
constexpr int64_t kBandPixels = int64_t(1) << 20;

int64_t MinRowsPerTask(int64_t width) { return std::max<int64_t>(1, kMinPixelsPerTask / std::max<int64_t>(1, width)); }

// The effective radius along a line of n values: beyond n - 1 the clipped
// window and every running-sum step are the same as at n - 1.
int64_t LineRadius(int32_t r, int64_t n) { return std::min<int64_t>(std::max(r, 0), n - 1); }

int64_t WindowCount(int64_t i, int64_t r, int64_t n) {
    return std::min(n - 1, i + r) - std::max<int64_t>(0, i - r) + 1;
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
// Left uninitialised: every row is written before it is read, and the pages
// are first touched by the worker threads instead of by a serial clear.
template <class T>
struct RowRing {
    std::unique_ptr<T[]> data;
    int64_t width = 0;
    int64_t capacity = 0;
    RowRing(int64_t w, int64_t cap) : data(new T[size_t(w * cap)]), width(w), capacity(cap) {}
    T* Row(int64_t y) { return data.get() + (y % capacity) * width; }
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
    std::vector<float> columnCounts(static_cast<size_t>(w));
    for (int64_t x = 0; x < w; ++x) columnCounts[size_t(x)] = float(WindowCount(x, rx, w));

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
                // float(count) / float(columns * rows); both factors are exact.
                const float rows = float(WindowCount(y, ry, h));
                float* o = out.data() + y * w;
                for (int64_t x = 0; x < w; ++x) o[x] = float(s[x]) / (columnCounts[size_t(x)] * rows);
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

// Phases of work cut into chunks that threads claim in order from one counter.
// A chunk starts only once the phases it depends on have finished, so threads
// never meet at a barrier: one that is descheduled delays the others only
// while it holds a claimed chunk. Whatever thread runs a chunk, it computes
// the same values, and a single thread alone runs everything in order.
class ChunkedPhases {
public:
    struct Phase {
        int64_t chunks = 0;
        int64_t firstChunk = 0;
        int64_t after[2] = {-1, -1};  // phases that must finish first
    };

    explicit ChunkedPhases(std::vector<Phase> phases) : phases_(std::move(phases)), done_(phases_.size()) {
        int64_t first = 0;
        for (Phase& p : phases_) {
            p.firstChunk = first;
            first += p.chunks;
        }
        total_ = first;
    }

    // Runs chunks until none is left: run(phase, chunk). Safe to call from any
    // number of threads at once.
    template <class Run>
    void Work(Run run) {
        size_t p = 0;
        for (;;) {
            const int64_t index = next_.fetch_add(1, std::memory_order_relaxed);
            if (index >= total_) return;
            while (index >= phases_[p].firstChunk + phases_[p].chunks) ++p;
            for (int64_t before : phases_[p].after) WaitFor(before);
            run(p, index - phases_[p].firstChunk);
            if (done_[p].fetch_add(1, std::memory_order_acq_rel) + 1 == phases_[p].chunks) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (waiting_ > 0) finished_.notify_all();
            }
        }
    }

private:
    bool Finished(int64_t phase) const {
        return done_[size_t(phase)].load(std::memory_order_acquire) == phases_[size_t(phase)].chunks;
    }

    // Sleeps until the phase is done: a thread that spins or yields here
    // takes the processor from the very thread it is waiting for whenever
    // the machine is busy.
    void WaitFor(int64_t phase) {
        if (phase < 0 || Finished(phase)) return;
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        finished_.wait(lock, [&] { return Finished(phase); });
        --waiting_;
    }

    std::vector<Phase> phases_;
    std::vector<std::atomic<int64_t>> done_;
    int64_t total_ = 0;
    std::atomic<int64_t> next_{0};
    std::mutex mutex_;
    std::condition_variable finished_;
    int waiting_ = 0;  // guarded by mutex_
};

// Row kernels of the guided filter: plain loops over raw pointers, so the
// compiler vectorises them; no float operation is reordered.
template <class Sum, class Value>
void AddRow(Sum* __restrict sum, const Value* __restrict v, int64_t x0, int64_t x1) {
    for (int64_t x = x0; x < x1; ++x) sum[x] += v[x];
}

template <class Sum, class Value>
void SubtractRow(Sum* __restrict sum, const Value* __restrict v, int64_t x0, int64_t x1) {
    for (int64_t x = x0; x < x1; ++x) sum[x] -= v[x];
}

// sum = (sum + entering) - leaving: the two steps of a running sum in one
// pass, in the same order as two separate passes.
template <class Sum, class Value>
void AddSubtractRow(Sum* __restrict sum, const Value* __restrict entering, const Value* __restrict leaving,
                    int64_t x0, int64_t x1) {
    for (int64_t x = x0; x < x1; ++x) sum[x] = Sum(sum[x] + entering[x]) - leaving[x];
}

void DivideRow(float* __restrict v, const float* __restrict divisor, int64_t n) {
    for (int64_t x = 0; x < n; ++x) v[x] = v[x] / divisor[x];
}

void LumaRow(const uint8_t* __restrict px, float* __restrict lum, int64_t n) {
    for (int64_t x = 0; x < n; ++x)
        lum[x] = (0.299f * float(px[4 * x]) + 0.587f * float(px[4 * x + 1]) + 0.114f * float(px[4 * x + 2])) / 255.0f;
}

struct GuideSums {
    const float* i;
    const float* ip;
    const float* ii;
    const int32_t* p;
};

void CoefficientsRow(GuideSums s, const float* __restrict cols, float rows, float eps, float* __restrict a,
                     float* __restrict b, float* __restrict mpOut, int64_t x0, int64_t x1) {
    const float* __restrict si = s.i;
    const float* __restrict sip = s.ip;
    const float* __restrict sii = s.ii;
    const int32_t* __restrict sp = s.p;
    for (int64_t x = x0; x < x1; ++x) {
        const float mI = si[x] / rows;
        const float mIP = sip[x] / rows;
        const float mII = sii[x] / rows;
        // float(count) / float(columns * rows); both factors are exact.
        const float mP = float(sp[x]) / (cols[x] * rows);
        const float A = (mIP - mI * mP) / (mII - mI * mI + eps);
        a[x] = A;
        b[x] = mP - A * mI;
        mpOut[x] = mP;
    }
}

// o holds mP on entry and the soft value on return.
void OutputRow(const float* __restrict sa, const float* __restrict sb, const float* __restrict lum, float rows,
               float* __restrict o, int64_t x0, int64_t x1) {
    for (int64_t x = x0; x < x1; ++x) {
        const float mP = o[x];
        const float v = ClampUnit((sa[x] / rows) * lum[x] + sb[x] / rows);
        o[x] = mP <= 0.0f ? 0.0f : (mP >= 1.0f ? 1.0f : v);
    }
}

// The guided filter streamed down the image in bands of rows. Per band:
//   1. row sums of I, I*P and I*I (I = luma, P = mask) and row counts of P;
//   2. column sums of those, giving the means and from them A and B per pixel
//      (mP is parked in the output plane until step 4 needs it);
//   3. row sums of A and B;
//   4. column sums of those, giving mA and mB, and the output.
// Each step runs ahead of the next by the radius, so only rings of rows are
// kept, never whole planes beyond the output. Steps 1 and 3 are split by
// rows, steps 2 and 4 by columns.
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
          band_(BandRows(w_)),
          lum_(w_, RingRows(2 * band_ + 3 * ry_ + 4)),
          ri_(w_, lum_.capacity),
          rip_(w_, lum_.capacity),
          rii_(w_, lum_.capacity),
          rp_(w_, lum_.capacity),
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
        for (int64_t x = 0; x < w_; ++x) columnCounts_[size_t(x)] = float(WindowCount(x, rx_, w_));
    }

    void Run() {
        // The bands and their four steps, laid out before any thread starts.
        const int64_t blocks = (w_ + kColumnBlock - 1) / kColumnBlock;
        const int64_t rowsPerChunk = MinRowsPerTask(w_);
        const int64_t blocksPerChunk = std::max<int64_t>(1, kMinPixelsPerTask / (kColumnBlock * band_));
        const int64_t columnChunks = (blocks + blocksPerChunk - 1) / blocksPerChunk;
        struct Band {
            int64_t rowSums, rowSumsTo, means, meansTo, done, outTo;
        };
        std::vector<Band> bands;
        std::vector<ChunkedPhases::Phase> phases;
        for (int64_t rowSums = 0, means = 0, done = 0; done < h_;) {
            Band band;
            band.outTo = std::min(h_, done + band_);
            band.meansTo = std::min(h_, band.outTo + ry_ + 1);
            band.rowSumsTo = std::min(h_, band.meansTo + ry_ + 1);
            band.rowSums = rowSums;
            band.means = means;
            band.done = done;
            const int64_t base = int64_t(phases.size()), previous = base - 4;
            auto rowChunks = [&](int64_t a, int64_t b) { return (b - a + rowsPerChunk - 1) / rowsPerChunk; };
            // Row sums of the next band may run beside this band's output:
            // they write only ring rows the output no longer reads.
            phases.push_back({rowChunks(rowSums, band.rowSumsTo), 0, {previous >= 0 ? previous + 2 : -1, -1}});
            phases.push_back({columnChunks, 0, {base, previous >= 0 ? previous + 3 : -1}});
            phases.push_back({rowChunks(means, band.meansTo), 0, {base + 1, -1}});
            phases.push_back({columnChunks, 0, {base + 2, -1}});
            bands.push_back(band);
            rowSums = band.rowSumsTo;
            means = band.meansTo;
            done = band.outTo;
        }
        ChunkedPhases work(std::move(phases));
        auto run = [&](size_t phase, int64_t chunk) {
            const Band& band = bands[phase / 4];
            const int64_t x0 = std::min(w_, chunk * blocksPerChunk * kColumnBlock);
            const int64_t x1 = std::min(w_, (chunk + 1) * blocksPerChunk * kColumnBlock);
            switch (phase % 4) {
            case 0:
                for (int64_t y = band.rowSums + chunk * rowsPerChunk,
                             e = std::min(band.rowSumsTo, y + rowsPerChunk); y < e; ++y)
                    RowSumsOfGuide(y);
                break;
            case 1:
                MeansAndCoefficients(band.means, band.meansTo, x0, x1);
                break;
            case 2:
                for (int64_t y = band.means + chunk * rowsPerChunk, e = std::min(band.meansTo, y + rowsPerChunk);
                     y < e; ++y)
                    RowSumsOfCoefficients(y);
                break;
            default:
                Output(band.done, band.outTo, x0, x1);
                break;
            }
        };
        const int64_t threads = std::max<int64_t>(
            1, std::min<int64_t>({int64_t(ParallelThreadCount()), (w_ * h_) / kMinPixelsPerTask, columnChunks}));
        ParallelFor(threads, 1, [&](int64_t, int64_t) { work.Work(run); });
    }

private:
    // About a million pixels a band: every band ends in a few waits for the
    // slowest thread, which on a busy machine cost a scheduler time slice
    // each, so a band must hold enough work to hide them; the rings stay
    // small beside the image all the same.
    static int64_t BandRows(int64_t width) { return std::clamp<int64_t>(kBandPixels / width, 64, 512); }
    int64_t RingRows(int64_t rows) const { return std::min(h_, rows); }

    // Divides running sums by the clipped window widths, in a loop of its own
    // so it vectorises apart from the sequential sums.
    void DivideByWindow(float* v) const { DivideRow(v, columnCounts_.data(), w_); }

    void RowSumsOfGuide(int64_t y) {
        const uint8_t* __restrict px = pixels_ + y * w_ * 4;
        const uint8_t* __restrict m = mask_ + y * w_;
        float* __restrict lum = lum_.Row(y);
        float* __restrict oi = ri_.Row(y);
        float* __restrict oip = rip_.Row(y);
        float* __restrict oii = rii_.Row(y);
        const int64_t n = w_, r = rx_;
        LumaRow(px, lum, n);
        float si = 0.0f, sip = 0.0f, sii = 0.0f;
        for (int64_t i = 0; i <= r; ++i) {
            const float v = lum[i];
            si += v;
            sip += v * (m[i] != 0 ? 1.0f : 0.0f);
            sii += v * v;
        }
        for (int64_t x = 0; x < n; ++x) {
            oi[x] = si;
            oip[x] = sip;
            oii[x] = sii;
            if (x + r + 1 < n) {
                const float v = lum[x + r + 1];
                si += v;
                sip += v * (m[x + r + 1] != 0 ? 1.0f : 0.0f);
                sii += v * v;
            }
            if (x - r >= 0) {
                const float v = lum[x - r];
                si -= v;
                sip -= v * (m[x - r] != 0 ? 1.0f : 0.0f);
                sii -= v * v;
            }
        }
        DivideByWindow(oi);
        DivideByWindow(oip);
        DivideByWindow(oii);
        CountLine(m, rp_.Row(y), n, r);
    }

    void AccumulateGuide(int64_t row, int64_t x0, int64_t x1, bool add) {
        if (add) {
            AddRow(si_.data(), ri_.Row(row), x0, x1);
            AddRow(sip_.data(), rip_.Row(row), x0, x1);
            AddRow(sii_.data(), rii_.Row(row), x0, x1);
            AddRow(sp_.data(), rp_.Row(row), x0, x1);
        } else {
            SubtractRow(si_.data(), ri_.Row(row), x0, x1);
            SubtractRow(sip_.data(), rip_.Row(row), x0, x1);
            SubtractRow(sii_.data(), rii_.Row(row), x0, x1);
            SubtractRow(sp_.data(), rp_.Row(row), x0, x1);
        }
    }

    // After output row y: row y + r + 1 enters the column sums, row y - r leaves.
    void StepGuide(int64_t y, int64_t x0, int64_t x1) {
        const bool enters = y + ry_ + 1 < h_, leaves = y - ry_ >= 0;
        if (enters && leaves) {
            const int64_t in = y + ry_ + 1, out = y - ry_;
            AddSubtractRow(si_.data(), ri_.Row(in), ri_.Row(out), x0, x1);
            AddSubtractRow(sip_.data(), rip_.Row(in), rip_.Row(out), x0, x1);
            AddSubtractRow(sii_.data(), rii_.Row(in), rii_.Row(out), x0, x1);
            AddSubtractRow(sp_.data(), rp_.Row(in), rp_.Row(out), x0, x1);
        } else if (enters) {
            AccumulateGuide(y + ry_ + 1, x0, x1, true);
        } else if (leaves) {
            AccumulateGuide(y - ry_, x0, x1, false);
        }
    }

    void MeansAndCoefficients(int64_t y0, int64_t y1, int64_t x0, int64_t x1) {
        if (y0 == 0) {
            for (int64_t i = 0; i <= ry_; ++i) AccumulateGuide(i, x0, x1, true);
        }
        const GuideSums sums{si_.data(), sip_.data(), sii_.data(), sp_.data()};
        for (int64_t y = y0; y < y1; ++y) {
            const float rows = float(WindowCount(y, ry_, h_));
            CoefficientsRow(sums, columnCounts_.data(), rows, eps_, a_.Row(y), b_.Row(y), out_ + y * w_, x0, x1);
            StepGuide(y, x0, x1);
        }
    }

    void RowSumsOfCoefficients(int64_t y) {
        const float* __restrict a = a_.Row(y);
        const float* __restrict b = b_.Row(y);
        float* __restrict oa = ra_.Row(y);
        float* __restrict ob = rb_.Row(y);
        const int64_t n = w_, r = rx_;
        float sa = 0.0f, sb = 0.0f;
        for (int64_t i = 0; i <= r; ++i) {
            sa += a[i];
            sb += b[i];
        }
        for (int64_t x = 0; x < n; ++x) {
            oa[x] = sa;
            ob[x] = sb;
            if (x + r + 1 < n) {
                sa += a[x + r + 1];
                sb += b[x + r + 1];
            }
            if (x - r >= 0) {
                sa -= a[x - r];
                sb -= b[x - r];
            }
        }
        DivideByWindow(oa);
        DivideByWindow(ob);
    }

    void AccumulateCoefficients(int64_t row, int64_t x0, int64_t x1, bool add) {
        if (add) {
            AddRow(sa_.data(), ra_.Row(row), x0, x1);
            AddRow(sb_.data(), rb_.Row(row), x0, x1);
        } else {
            SubtractRow(sa_.data(), ra_.Row(row), x0, x1);
            SubtractRow(sb_.data(), rb_.Row(row), x0, x1);
        }
    }

    void StepCoefficients(int64_t y, int64_t x0, int64_t x1) {
        const bool enters = y + ry_ + 1 < h_, leaves = y - ry_ >= 0;
        if (enters && leaves) {
            const int64_t in = y + ry_ + 1, out = y - ry_;
            AddSubtractRow(sa_.data(), ra_.Row(in), ra_.Row(out), x0, x1);
            AddSubtractRow(sb_.data(), rb_.Row(in), rb_.Row(out), x0, x1);
        } else if (enters) {
            AccumulateCoefficients(y + ry_ + 1, x0, x1, true);
        } else if (leaves) {
            AccumulateCoefficients(y - ry_, x0, x1, false);
        }
    }

    void Output(int64_t y0, int64_t y1, int64_t x0, int64_t x1) {
        if (y0 == 0) {
            for (int64_t i = 0; i <= ry_; ++i) AccumulateCoefficients(i, x0, x1, true);
        }
        for (int64_t y = y0; y < y1; ++y) {
            const float rows = float(WindowCount(y, ry_, h_));
            OutputRow(sa_.data(), sb_.data(), lum_.Row(y), rows, out_ + y * w_, x0, x1);
            StepCoefficients(y, x0, x1);
        }
    }

    const uint8_t* mask_;
    const uint8_t* pixels_;
    const int64_t w_, h_, rx_, ry_;
    const float eps_;
    float* out_;
    const int64_t band_;
    RowRing<float> lum_, ri_, rip_, rii_;
    RowRing<uint16_t> rp_;
    RowRing<float> a_, b_, ra_, rb_;
    std::vector<float> si_, sip_, sii_, sa_, sb_;
    std::vector<int32_t> sp_;
    std::vector<float> columnCounts_;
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
