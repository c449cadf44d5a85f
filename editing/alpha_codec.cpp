#include "editing/alpha_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "engine/parallel.h"

// A coded strip is a sequence of tokens over its rows taken as one byte run,
// so a background run carries on from one row into the next:
//   varint (n - kMinRun) << 1 | 1, then one value byte: n copies of the value;
//   varint (n - 1) << 1,           then n bytes:        the bytes as they are.
// Varints are little-endian groups of 7 bits, the high bit set on all but the last.

namespace {

constexpr size_t kMinRun = 4;  // shorter runs cost no less as a run than inside a literal
// About 128 KiB of alpha per strip: small enough for a core's cache while it
// is gathered and coded, and enough strips to keep every core busy.
constexpr int64_t kStripPixels = int64_t(1) << 17;
constexpr int64_t kMinStripsPerThread = 4;

int32_t StripRows(int32_t width) { return int32_t(std::max<int64_t>(1, kStripPixels / width)); }

// Index of the first non-zero byte of a word loaded from memory with memcpy.
size_t FirstNonZeroByte(uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        return size_t(std::countr_zero(word)) >> 3;
    } else {
        return size_t(std::countl_zero(word)) >> 3;
    }
}

uint64_t LoadWord(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

// First index from i on whose byte differs from v (n when there is none).
size_t RunEnd(const uint8_t* p, size_t i, size_t n, uint8_t v) {
    const uint64_t pattern = 0x0101010101010101ull * v;
    while (i + 32 <= n) {
        const uint64_t a = LoadWord(p + i) ^ pattern;
        const uint64_t b = LoadWord(p + i + 8) ^ pattern;
        const uint64_t c = LoadWord(p + i + 16) ^ pattern;
        const uint64_t d = LoadWord(p + i + 24) ^ pattern;
        if ((a | b | c | d) != 0) break;
        i += 32;
    }
    while (i + 8 <= n) {
        const uint64_t w = LoadWord(p + i) ^ pattern;
        if (w != 0) return i + FirstNonZeroByte(w);
        i += 8;
    }
    while (i < n && p[i] == v) ++i;
    return i;
}

uint8_t* PutVarint(uint8_t* out, uint64_t v) {
    while (v >= 0x80) {
        *out++ = uint8_t(v | 0x80);
        v >>= 7;
    }
    *out++ = uint8_t(v);
    return out;
}

uint8_t* PutLiteral(uint8_t* out, const uint8_t* bytes, size_t n) {
    out = PutVarint(out, uint64_t(n - 1) << 1);
    std::memcpy(out, bytes, n);
    return out + n;
}

// Room the coder may need before it finds a strip not worth coding: less than
// the strip so far, plus one literal token of at most the whole strip.
size_t CodedCapacity(size_t n) { return 2 * n + 16; }

// Codes n bytes into out (CodedCapacity(n) bytes); returns the coded size, or
// n or more when the strip is better kept as it is.
size_t EncodeStrip(const uint8_t* in, size_t n, uint8_t* out) {
    uint8_t* o = out;
    size_t literal = 0;  // start of the bytes not yet coded
    size_t i = 0;
    while (i < n) {
        const uint8_t v = in[i];
        const size_t end = RunEnd(in, i + 1, n, v);
        if (end - i >= kMinRun) {
            if (literal < i) o = PutLiteral(o, in + literal, i - literal);
            o = PutVarint(o, (uint64_t(end - i - kMinRun) << 1) | 1);
            *o++ = v;
            literal = end;
            if (size_t(o - out) >= n) return n;
        }
        i = end;
    }
    if (literal < n) o = PutLiteral(o, in + literal, n - literal);
    return size_t(o - out);
}

// Writes a plane's bytes in order into rows of a destination.
template <size_t kStep>
class PlaneWriter {
public:
    PlaneWriter(uint8_t* row, size_t rowStride, size_t step, int32_t width)
        : row_(row), rowStride_(rowStride), step_(step), width_(size_t(width)) {}

    void Fill(uint8_t v, size_t n) {
        const size_t step = Step();
        while (n > 0) {
            const size_t m = std::min(n, width_ - x_);
            uint8_t* p = row_ + x_ * step;
            if constexpr (kStep == 1) {
                std::memset(p, v, m);
            } else {
                for (size_t k = 0; k < m; ++k) p[k * step] = v;
            }
            Advance(m);
            n -= m;
        }
    }

    void Copy(const uint8_t* bytes, size_t n) {
        const size_t step = Step();
        while (n > 0) {
            const size_t m = std::min(n, width_ - x_);
            uint8_t* p = row_ + x_ * step;
            if constexpr (kStep == 1) {
                std::memcpy(p, bytes, m);
            } else {
                for (size_t k = 0; k < m; ++k) p[k * step] = bytes[k];
            }
            Advance(m);
            bytes += m;
            n -= m;
        }
    }

private:
    // A compile-time step lets the loops above be unrolled and vectorised.
    size_t Step() const { return kStep ? kStep : step_; }
    void Advance(size_t m) {
        x_ += m;
        if (x_ == width_) {
            x_ = 0;
            row_ += rowStride_;
        }
    }

    uint8_t* row_;
    size_t rowStride_;
    size_t step_;
    size_t width_;
    size_t x_ = 0;
};

bool GetVarint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (p == end) return false;
        const uint8_t b = *p++;
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// Decodes one strip; a token that would run past the strip ends it, so a
// damaged strip never writes outside its own rows.
template <size_t kStep>
void DecodeStrip(const AlphaStrip& strip, int32_t width, PlaneWriter<kStep>& writer) {
    const size_t total = size_t(strip.rows) * size_t(width);
    if (strip.raw) {
        writer.Copy(strip.bytes.data(), std::min(total, strip.bytes.size()));
        return;
    }
    const uint8_t* p = strip.bytes.data();
    const uint8_t* end = p + strip.bytes.size();
    size_t left = total;
    while (left > 0) {
        uint64_t header;
        if (!GetVarint(p, end, header)) return;
        if (header & 1) {
            const uint64_t n = (header >> 1) + kMinRun;
            if (n > left || p == end) return;
            writer.Fill(*p++, size_t(n));
            left -= size_t(n);
        } else {
            const uint64_t n = (header >> 1) + 1;
            if (n > left || n > uint64_t(end - p)) return;
            writer.Copy(p, size_t(n));
            p += n;
            left -= size_t(n);
        }
    }
}

bool StripsFit(const CompressedAlpha& plane) {
    if (plane.width <= 0 || plane.height <= 0) return false;
    int64_t rows = 0;
    for (const AlphaStrip& strip : plane.strips) {
        if (strip.rows <= 0) return false;
        if (strip.raw && strip.bytes.size() != uint64_t(strip.rows) * uint64_t(plane.width)) return false;
        rows += strip.rows;
    }
    return rows == plane.height;
}

struct DecodeJob {
    const CompressedAlpha* plane;
    uint8_t* base;
    size_t rowStride;
    size_t pixelStep;
};

template <size_t kStep>
void DecodeStrips(const DecodeJob& job, int64_t s0, int64_t s1) {
    const CompressedAlpha& plane = *job.plane;
    int64_t y = 0;
    for (int64_t s = 0; s < s0; ++s) y += plane.strips[size_t(s)].rows;
    for (int64_t s = s0; s < s1; ++s) {
        const AlphaStrip& strip = plane.strips[size_t(s)];
        PlaneWriter<kStep> writer(job.base + size_t(y) * job.rowStride, job.rowStride, job.pixelStep, plane.width);
        DecodeStrip(strip, plane.width, writer);
        y += strip.rows;
    }
}

void DecodeRange(const DecodeJob& job, int64_t s0, int64_t s1) {
    if (job.pixelStep == 1) {
        DecodeStrips<1>(job, s0, s1);
    } else if (job.pixelStep == 4) {
        DecodeStrips<4>(job, s0, s1);
    } else {
        DecodeStrips<0>(job, s0, s1);
    }
}

}  // namespace

void ReadRgbaAlpha(const uint8_t* rgba, int32_t count, uint8_t* out) {
    for (int32_t x = 0; x < count; ++x) out[x] = rgba[size_t(x) * 4 + 3];
}

bool CompressAlphaRows(int32_t width, int32_t height, const AlphaRowSource& source, CompressedAlpha& out) {
    out = CompressedAlpha{};
    if (width <= 0 || height <= 0 || !source) return false;
    const int32_t stripRows = StripRows(width);
    const int64_t count = (int64_t(height) + stripRows - 1) / stripRows;
    const size_t maxStrip = size_t(stripRows) * size_t(width);
    try {
        CompressedAlpha plane;
        plane.width = width;
        plane.height = height;
        plane.strips.resize(size_t(count));
        ParallelFor(count, kMinStripsPerThread, [&](int64_t s0, int64_t s1) {
            std::unique_ptr<uint8_t[]> gathered(new uint8_t[maxStrip]);
            std::unique_ptr<uint8_t[]> coded(new uint8_t[CodedCapacity(maxStrip)]);
            for (int64_t s = s0; s < s1; ++s) {
                const int32_t y0 = int32_t(s * stripRows);
                const int32_t y1 = int32_t(std::min<int64_t>(height, int64_t(y0) + stripRows));
                const size_t n = size_t(y1 - y0) * size_t(width);
                const uint8_t* rows = source(y0, y1, gathered.get());
                const size_t size = EncodeStrip(rows, n, coded.get());
                AlphaStrip& strip = plane.strips[size_t(s)];
                strip.rows = y1 - y0;
                strip.raw = size >= n;
                if (strip.raw) {
                    strip.bytes.assign(rows, rows + n);
                } else {
                    strip.bytes.assign(coded.get(), coded.get() + size);
                }
            }
        });
        for (const AlphaStrip& strip : plane.strips) plane.storedBytes += strip.bytes.size();
        out = std::move(plane);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CompressAlpha(const uint8_t* alpha, int32_t width, int32_t height, CompressedAlpha& out) {
    if (!alpha) {
        out = CompressedAlpha{};
        return false;
    }
    const size_t rowBytes = size_t(std::max(width, 0));
    try {
        return CompressAlphaRows(
            width, height, [alpha, rowBytes](int32_t y0, int32_t, uint8_t*) { return alpha + size_t(y0) * rowBytes; },
            out);
    } catch (const std::bad_alloc&) {  // the function object's own storage
        out = CompressedAlpha{};
        return false;
    }
}

bool DecompressAlphaInto(const CompressedAlpha& plane, uint8_t* base, size_t rowStride, size_t pixelStep) {
    if (!base || pixelStep == 0 || !StripsFit(plane)) return false;
    const DecodeJob job{&plane, base, rowStride, pixelStep};
    const int64_t count = int64_t(plane.strips.size());
    try {
        // One pointer of capture: the function object needs no allocation.
        const DecodeJob* shared = &job;
        ParallelFor(count, kMinStripsPerThread, [shared](int64_t s0, int64_t s1) { DecodeRange(*shared, s0, s1); });
    } catch (...) {
        // Decoding itself cannot fail; should the threads not start, the
        // strips simply run here (writing a strip twice is harmless).
        DecodeRange(job, 0, count);
    }
    return true;
}

std::vector<uint8_t> DecompressAlpha(const CompressedAlpha& plane) {
    if (!StripsFit(plane)) return {};
    std::vector<uint8_t> alpha;
    try {
        alpha.resize(size_t(plane.width) * size_t(plane.height));
    } catch (const std::bad_alloc&) {
        return {};
    }
    DecompressAlphaInto(plane, alpha.data(), size_t(plane.width), 1);
    return alpha;
}
