#include "engine/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "engine/parallel.h"

namespace {

// zlib's fastest level. On photos its matches find little beyond what the
// filters already took out: level 2 is 3 % smaller and a third slower, level
// 3 7 % smaller and twice as slow. (Z_RLE is smaller still on uncorrelated
// noise but a good deal larger where the channels' noise moves together.)
constexpr int kLevel = 1;
// Filtered bytes a strip aims at: enough work to hide a thread's wake-up and
// for deflate's window to fill, small enough for even progress steps.
constexpr size_t kStripBytes = size_t(1) << 20;
// Filtered bytes handed to deflate at once.
constexpr size_t kBatchBytes = size_t(1) << 16;
// Progress steps, as a fraction of the rows.
constexpr double kProgressStep = 0.01;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void AppendBe32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    PutBe32(b, v);
    out.insert(out.end(), b, b + 4);
}

uint32_t Crc(uint32_t crc, const uint8_t* data, size_t size) {
    // zlib's length is an unsigned int; chunks stay far below that.
    return uint32_t(crc32(crc, data, uInt(size)));
}

void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    AppendBe32(out, uint32_t(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    AppendBe32(out, Crc(0, out.data() + typeAt, size + 4));
}

// A PNG keyword: 1 to 79 printable Latin-1 bytes, no leading, trailing or
// doubled spaces.
bool IsKeyword(const std::string& s) {
    if (s.empty() || s.size() > 79 || s.front() == ' ' || s.back() == ' ') return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const uint8_t c = uint8_t(s[i]);
        if (!((c >= 32 && c <= 126) || c >= 161)) return false;
        if (c == ' ' && s[i + 1] == ' ') return false;
    }
    return true;
}

// The zlib header's second byte for our level, with its check bits.
uint8_t ZlibFlags(int level) {
    const int flevel = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
    int flg = flevel << 6;
    flg += 31 - ((0x78 * 256 + flg) % 31);
    return uint8_t(flg);
}

// Signature, IHDR and the colour chunks: everything before the first IDAT.
// False when a profile cannot be compressed (out of memory).
bool FileHeader(int32_t width, int32_t height, PngColour colour, const ColourDescription* description,
                std::vector<uint8_t>& out) {
    out.assign(kSignature, kSignature + 8);
    uint8_t ihdr[13];
    PutBe32(ihdr, uint32_t(width));
    PutBe32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;                                   // bits a sample
    ihdr[9] = colour == PngColour::kRgba ? 6 : 0;  // colour type
    ihdr[10] = ihdr[11] = ihdr[12] = 0;            // deflate, adaptive filters, no interlace
    AppendChunk(out, "IHDR", ihdr, sizeof ihdr);
    if (!description) return true;
    const ColourDescription& d = *description;
    if (d.hasChromaticities) {
        uint8_t chrm[32];
        for (int i = 0; i < 8; ++i) PutBe32(chrm + 4 * i, d.chromaticities[size_t(i)]);
        AppendChunk(out, "cHRM", chrm, sizeof chrm);
    }
    if (d.gamma != 0) {
        uint8_t gama[4];
        PutBe32(gama, d.gamma);
        AppendChunk(out, "gAMA", gama, sizeof gama);
    }
    if (!d.iccProfile.empty()) {
        // A profile replaces sRGB: a file must not carry both.
        const std::string name = IsKeyword(d.iccName) ? d.iccName : std::string("ICC profile");
        std::vector<uint8_t> body(name.begin(), name.end());
        body.push_back(0);  // end of the name
        body.push_back(0);  // compression method: deflate
        uLongf packed = compressBound(uLong(d.iccProfile.size()));
        const size_t at = body.size();
        body.resize(at + packed);
        if (compress2(body.data() + at, &packed, d.iccProfile.data(), uLong(d.iccProfile.size()), 9) != Z_OK)
            return false;
        body.resize(at + packed);
        AppendChunk(out, "iCCP", body.data(), body.size());
    } else if (d.srgbIntent >= 0 && d.srgbIntent <= 3) {
        const uint8_t intent = uint8_t(d.srgbIntent);
        AppendChunk(out, "sRGB", &intent, 1);
    }
    return true;
}

// --- Filters. Each writes the filtered row and returns the sum of its bytes
// read as signed values' magnitudes, the cost the per-row choice minimises.
// x is the row, b the row above (zeros for the first row), n its bytes.

inline uint32_t Cost(uint8_t v) {
    const int s = int8_t(v);
    return uint32_t(s < 0 ? -s : s);
}

uint32_t CostOfRow(const uint8_t* __restrict x, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += Cost(x[i]);
    return sum;
}

template <int kBpp>
uint32_t FilterSub(const uint8_t* __restrict x, uint8_t* __restrict out, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size_t(kBpp); ++i) sum += Cost(out[i] = x[i]);
    for (size_t i = kBpp; i < n; ++i) sum += Cost(out[i] = uint8_t(x[i] - x[i - kBpp]));
    return sum;
}

uint32_t FilterUp(const uint8_t* __restrict x, const uint8_t* __restrict b, uint8_t* __restrict out, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += Cost(out[i] = uint8_t(x[i] - b[i]));
    return sum;
}

template <int kBpp>
uint32_t FilterAverage(const uint8_t* __restrict x, const uint8_t* __restrict b, uint8_t* __restrict out, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size_t(kBpp); ++i) sum += Cost(out[i] = uint8_t(x[i] - (b[i] >> 1)));
    for (size_t i = kBpp; i < n; ++i)
        sum += Cost(out[i] = uint8_t(x[i] - ((unsigned(x[i - kBpp]) + unsigned(b[i])) >> 1)));
    return sum;
}

inline uint8_t PaethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

template <int kBpp>
uint32_t FilterPaeth(const uint8_t* __restrict x, const uint8_t* __restrict b, uint8_t* __restrict out, size_t n) {
    uint32_t sum = 0;
    // With nothing to the left the predictor is the byte above.
    for (size_t i = 0; i < size_t(kBpp); ++i) sum += Cost(out[i] = uint8_t(x[i] - b[i]));
    for (size_t i = kBpp; i < n; ++i)
        sum += Cost(out[i] = uint8_t(x[i] - PaethPredictor(x[i - kBpp], b[i], b[i - kBpp])));
    return sum;
}

// Scratch rows of one thread: four filter candidates and a row of zeros.
struct FilterRows {
    std::vector<uint8_t> sub, up, average, paeth, zeros;
    explicit FilterRows(size_t n) : sub(n), up(n), average(n), paeth(n), zeros(n, 0) {}
};

// Writes the filter type byte and the filtered row to out (n + 1 bytes).
template <int kBpp>
void FilterRow(const uint8_t* x, const uint8_t* b, size_t n, FilterRows& rows, uint8_t* out) {
    const uint32_t costs[5] = {CostOfRow(x, n), FilterSub<kBpp>(x, rows.sub.data(), n),
                               FilterUp(x, b, rows.up.data(), n), FilterAverage<kBpp>(x, b, rows.average.data(), n),
                               FilterPaeth<kBpp>(x, b, rows.paeth.data(), n)};
    // The first of equal costs wins, so the choice is the same on any machine.
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (costs[f] < costs[best]) best = f;
    const uint8_t* chosen[5] = {x, rows.sub.data(), rows.up.data(), rows.average.data(), rows.paeth.data()};
    out[0] = uint8_t(best);
    std::memcpy(out + 1, chosen[best], n);
}

// One thread's deflate state, reset for every strip.
class Deflater {
public:
    Deflater() {
        ok_ = deflateInit2(&z_, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ok_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool Ok() const { return ok_; }
    z_stream& Stream() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

// Runs deflate over the whole input with the given flush, growing out as
// needed; used counts the bytes of out already written.
bool DeflateInto(z_stream& z, const uint8_t* data, size_t size, int flush, std::vector<uint8_t>& out, size_t& used) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    for (;;) {
        if (out.size() - used < 64) out.resize(out.size() + out.size() / 2 + 1024);
        z.next_out = out.data() + used;
        z.avail_out = uInt(std::min<size_t>(out.size() - used, size_t(1) << 30));
        const uInt room = z.avail_out;
        const int rc = deflate(&z, flush);
        used += room - z.avail_out;
        if (rc == Z_STREAM_END) return flush == Z_FINISH;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
        // All input taken and, with room left over, all output given.
        if (flush != Z_FINISH && z.avail_in == 0 && z.avail_out > 0) return true;
        if (rc == Z_BUF_ERROR && z.avail_out > 0) return false;  // stuck with room to spare
    }
}

struct Strip {
    int64_t row0 = 0, row1 = 0;
    // The IDAT chunk: length, type, data and, except for the last strip
    // (whose data end in the stream's Adler-32), the CRC.
    std::vector<uint8_t> chunk;
    uint32_t crc = 0;    // of type and data, finished by the caller for the last strip
    uint32_t adler = 1;  // of the strip's filtered bytes
    uint64_t filteredBytes = 0;
    std::atomic<bool> done{false};
};

class StripWriter {
public:
    StripWriter(const uint8_t* pixels, int32_t width, int32_t height, int bpp, const PngWriteOptions& options,
                const PngSink& sink)
        : pixels_(pixels),
          height_(height),
          bpp_(bpp),
          rowBytes_(size_t(width) * size_t(bpp)),
          options_(options),
          sink_(sink) {
        const int64_t rowsPerStrip = std::max<int64_t>(1, int64_t(kStripBytes / (rowBytes_ + 1)));
        stripCount_ = (height_ + rowsPerStrip - 1) / rowsPerStrip;
        strips_ = std::make_unique<Strip[]>(size_t(stripCount_));
        for (int64_t s = 0; s < stripCount_; ++s) {
            strips_[size_t(s)].row0 = s * rowsPerStrip;
            strips_[size_t(s)].row1 = std::min<int64_t>(height_, (s + 1) * rowsPerStrip);
        }
    }

    // Encodes and writes every strip; the header is already written.
    bool Run(std::string& error) {
        const int64_t threads = std::min<int64_t>(ParallelThreadCount(), stripCount_);
        try {
            ParallelFor(threads, 1, [&](int64_t b, int64_t e) {
                for (int64_t t = b; t < e; ++t) {
                    if (t == 0) {
                        Guarded([&] { CallerLoop(); });
                    } else {
                        Guarded([&] { HelperLoop(); });
                    }
                }
            });
        } catch (...) {
            Fail("Out of memory");  // ParallelFor itself: nothing ran
        }
        if (failed_.load()) {
            error = message_;
            return false;
        }
        return true;
    }

private:
    template <class F>
    void Guarded(F f) noexcept {
        try {
            f();
        } catch (const std::bad_alloc&) {
            Fail("Out of memory");
        } catch (...) {
            Fail("PNG encode failed");
        }
    }

    void Fail(const char* message) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failed_.load()) message_ = message;
            failed_.store(true);
            ++events_;
        }
        changed_.notify_one();
    }

    void Signal() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++events_;
        }
        changed_.notify_one();
    }

    void HelperLoop() {
        Deflater deflater;
        if (!deflater.Ok()) return Fail("Out of memory");
        FilterRows rows(rowBytes_);
        std::vector<uint8_t> batch;
        while (!failed_.load(std::memory_order_relaxed)) {
            const int64_t s = next_.fetch_add(1, std::memory_order_relaxed);
            if (s >= stripCount_) return;
            if (!EncodeStrip(strips_[size_t(s)], s, deflater, rows, batch, false)) return;
            Signal();
        }
    }

    // Encodes strips like a helper, and between them and afterwards writes
    // the finished ones in order and reports progress.
    void CallerLoop() {
        Deflater deflater;
        if (!deflater.Ok()) return Fail("Out of memory");
        FilterRows rows(rowBytes_);
        std::vector<uint8_t> batch;
        while (!failed_.load(std::memory_order_relaxed)) {
            WriteFinished();
            const int64_t s = next_.fetch_add(1, std::memory_order_relaxed);
            if (s >= stripCount_) break;
            if (!EncodeStrip(strips_[size_t(s)], s, deflater, rows, batch, true)) return;
        }
        uint64_t seen = 0;
        for (;;) {
            WriteFinished();
            Report();
            std::unique_lock<std::mutex> lock(mutex_);
            if (failed_.load() || written_ == stripCount_) return;
            changed_.wait(lock, [&] { return events_ != seen; });
            seen = events_;
        }
    }

    bool EncodeStrip(Strip& strip, int64_t index, Deflater& deflater, FilterRows& rows, std::vector<uint8_t>& batch,
                     bool onCaller) {
        z_stream& z = deflater.Stream();
        if (deflateReset(&z) != Z_OK) {
            Fail("PNG encode failed");
            return false;
        }
        const bool first = index == 0, last = index + 1 == stripCount_;
        const uint64_t filtered = uint64_t(strip.row1 - strip.row0) * (rowBytes_ + 1);
        // Chunk head (length, type, zlib header) and tail (Adler-32, CRC) around the data.
        const size_t head = 8 + (first ? 2 : 0);
        std::vector<uint8_t>& out = strip.chunk;
        out.resize(head + deflateBound(&z, uLong(filtered)) + 64);
        size_t used = head;
        const size_t rowsPerBatch = std::max<size_t>(1, kBatchBytes / (rowBytes_ + 1));
        batch.resize(rowsPerBatch * (rowBytes_ + 1));
        uLong adler = adler32(0, nullptr, 0);
        for (int64_t y = strip.row0; y < strip.row1;) {
            const int64_t y1 = std::min<int64_t>(strip.row1, y + int64_t(rowsPerBatch));
            uint8_t* o = batch.data();
            for (int64_t r = y; r < y1; ++r, o += rowBytes_ + 1) {
                const uint8_t* x = pixels_ + size_t(r) * rowBytes_;
                const uint8_t* b = r > 0 ? x - rowBytes_ : rows.zeros.data();
                if (bpp_ == 4) {
                    FilterRow<4>(x, b, rowBytes_, rows, o);
                } else {
                    FilterRow<1>(x, b, rowBytes_, rows, o);
                }
            }
            const size_t n = size_t(o - batch.data());
            adler = adler32(adler, batch.data(), uInt(n));
            if (!DeflateInto(z, batch.data(), n, Z_NO_FLUSH, out, used)) {
                Fail("PNG encode failed");
                return false;
            }
            const int64_t before = rowsDone_.fetch_add(y1 - y, std::memory_order_relaxed);
            const int64_t after = before + (y1 - y);
            y = y1;
            if (onCaller) {
                Report();
            } else if (options_.progress && Percent(before) != Percent(after)) {
                Signal();  // the caller may be waiting with a progress line to move
            }
            if (failed_.load(std::memory_order_relaxed)) return false;
        }
        if (!DeflateInto(z, nullptr, 0, last ? Z_FINISH : Z_FULL_FLUSH, out, used)) {
            Fail("PNG encode failed");
            return false;
        }
        const size_t data = used - 8 + (last ? 4 : 0);
        PutBe32(out.data(), uint32_t(data));
        std::memcpy(out.data() + 4, "IDAT", 4);
        if (first) {
            out[8] = 0x78;
            out[9] = ZlibFlags(kLevel);
        }
        strip.crc = Crc(0, out.data() + 4, used - 4);
        strip.adler = uint32_t(adler);
        strip.filteredBytes = filtered;
        if (!last) {
            if (out.size() < used + 4) out.resize(used + 4);
            PutBe32(out.data() + used, strip.crc);
            used += 4;
        }
        out.resize(used);
        strip.done.store(true, std::memory_order_release);
        return true;
    }

    // Writes the finished strips that are next in order and frees them.
    void WriteFinished() {
        while (written_ < stripCount_ && !failed_.load(std::memory_order_relaxed)) {
            Strip& strip = strips_[size_t(written_)];
            if (!strip.done.load(std::memory_order_acquire)) return;
            adler_ = uint32_t(adler32_combine(adler_, strip.adler, z_off_t(strip.filteredBytes)));
            if (written_ + 1 == stripCount_) {
                uint8_t tail[8];
                PutBe32(tail, adler_);
                PutBe32(tail + 4, Crc(strip.crc, tail, 4));
                strip.chunk.insert(strip.chunk.end(), tail, tail + 8);
            }
            if (!sink_(strip.chunk.data(), strip.chunk.size())) return Fail("Cannot write file");
            std::vector<uint8_t>().swap(strip.chunk);
            ++written_;
        }
    }

    int64_t Percent(int64_t rows) const { return rows * 100 / height_; }

    void Report() {
        if (!options_.progress) return;
        const double fraction = double(rowsDone_.load(std::memory_order_relaxed)) / double(height_);
        if (fraction < reported_ + kProgressStep) return;
        reported_ = fraction;
        options_.progress(fraction);
    }

    const uint8_t* pixels_;
    const int64_t height_;
    const int bpp_;
    const size_t rowBytes_;
    const PngWriteOptions& options_;
    const PngSink& sink_;
    int64_t stripCount_ = 0;
    std::unique_ptr<Strip[]> strips_;
    std::atomic<int64_t> next_{0};
    std::atomic<int64_t> rowsDone_{0};
    std::atomic<bool> failed_{false};
    // The calling thread's own.
    int64_t written_ = 0;
    uint32_t adler_ = 1;
    double reported_ = 0.0;
    // Guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t events_ = 0;
    std::string message_;
};

bool WriteChecked(const uint8_t* pixels, size_t size, int32_t width, int32_t height, const PngWriteOptions& options,
                  const PngSink& sink, std::string& error) {
    const int bpp = options.colour == PngColour::kRgba ? 4 : 1;
    if (!pixels || width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * uint64_t(bpp) != size) {
        error = "No image to save";
        return false;
    }
    std::vector<uint8_t> header;
    if (!FileHeader(width, height, options.colour, options.description, header)) {
        error = "Out of memory";
        return false;
    }
    if (!sink(header.data(), header.size())) {
        error = "Cannot write file";
        return false;
    }
    header.clear();
    StripWriter writer(pixels, width, height, bpp, options, sink);
    if (!writer.Run(error)) return false;
    AppendChunk(header, "IEND", nullptr, 0);
    if (!sink(header.data(), header.size())) {
        error = "Cannot write file";
        return false;
    }
    if (options.progress) options.progress(1.0);
    return true;
}

}  // namespace

bool WritePng(const uint8_t* pixels, size_t size, int32_t width, int32_t height, const PngWriteOptions& options,
              const PngSink& sink, std::string& error) {
    try {
        return WriteChecked(pixels, size, width, height, options, sink, error);
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
}

bool EncodePngBytes(const uint8_t* pixels, size_t size, int32_t width, int32_t height,
                    const PngWriteOptions& options, std::vector<uint8_t>& png, std::string& error) {
    try {
        std::vector<uint8_t> out;
        // Photos come out at 40 to 60 % of the raw bytes: reserving half
        // saves most of the regrowth copies; the pages never written are never touched.
        out.reserve(size / 2 + 4096);
        const PngSink append = [&out](const uint8_t* data, size_t n) {
            out.insert(out.end(), data, data + n);
            return true;
        };
        if (!WriteChecked(pixels, size, width, height, options, append, error)) return false;
        png.swap(out);
        return true;
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
}
