#include "engine/jpeg_scans.h"

#include <algorithm>

namespace {

constexpr char kCorruptData[] = "Decode failed: corrupt JPEG data";
constexpr char kCorruptHeader[] = "Decode failed: corrupt JPEG scan header";
constexpr char kRanOut[] = "Decode failed: image data too short for its size";

// The scan's bytes as the decoder reads them: 0xFF 0x00 is a data byte 0xFF,
// fill bytes 0xFF before a marker are skipped, and a marker ends the data of
// the current restart interval, or of the scan. Bits come most significant
// first.
class ScanBits {
public:
    ScanBits(const uint8_t* data, size_t size) : d_(data), n_(size) {}

    // Loads bits until at least wanted (at most 32) are there or the data ends.
    bool Fill(int wanted) {
        while (count_ < wanted) {
            // Eight bytes without a 0xFF among them go in at once.
            if (!atMarker_ && n_ - pos_ >= 8) {
                uint64_t word = 0;
                for (int i = 0; i < 8; ++i) word = word << 8 | d_[pos_ + size_t(i)];
                const uint64_t inverted = ~word;
                if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
                    const int take = (64 - count_) / 8;
                    buffer_ |= (word >> (64 - 8 * take)) << (64 - count_ - 8 * take);
                    count_ += 8 * take;
                    pos_ += size_t(take);
                    continue;
                }
            }
            if (!LoadByte()) return false;
        }
        return true;
    }
    int Count() const { return count_; }
    uint32_t Peek(int n) const { return uint32_t(buffer_ >> (64 - n)); }
    void Consume(int n) {
        buffer_ <<= n;
        count_ -= n;
    }
    // n bits (0 to 16); false when the data ends first.
    bool Get(int n, uint32_t& value) {
        if (n == 0) {
            value = 0;
            return true;
        }
        if (count_ < n && !Fill(n)) return false;
        value = Peek(n);
        Consume(n);
        return true;
    }

    // At the end of a restart interval the decoder reads ahead at most 24
    // bits looking for the restart marker: what is left must be less, and the
    // marker a restart marker. Then reading starts afresh after it.
    bool NextInterval() {
        while (!atMarker_ && count_ < 24) LoadByte();
        if (!atMarker_ || count_ >= 24 || marker_ < 0xD0 || marker_ > 0xD7) return false;
        pos_ = markerEnd_;
        atMarker_ = false;
        buffer_ = 0;
        count_ = 0;
        return true;
    }

private:
    bool LoadByte() {
        if (atMarker_) return false;
        if (pos_ >= n_) {
            atMarker_ = true;  // the marker that ends the scan
            marker_ = 0;
            return false;
        }
        const uint8_t b = d_[pos_];
        if (b == 0xFF) {
            size_t p = pos_ + 1;
            while (p < n_ && d_[p] == 0xFF) ++p;
            if (p < n_ && d_[p] == 0x00) {
                pos_ = p + 1;
                Push(0xFF);
                return true;
            }
            atMarker_ = true;
            marker_ = p < n_ ? d_[p] : 0;
            markerEnd_ = p + 1;
            return false;
        }
        ++pos_;
        Push(b);
        return true;
    }
    void Push(uint8_t b) {
        buffer_ |= uint64_t(b) << (56 - count_);
        count_ += 8;
    }

    const uint8_t* d_;
    size_t n_;
    size_t pos_ = 0;
    uint64_t buffer_ = 0;
    int count_ = 0;
    bool atMarker_ = false;
    uint8_t marker_ = 0;
    size_t markerEnd_ = 0;
};

enum class Step { Ok, RanOut, Corrupt };

// The next Huffman symbol (0 to 255), or a negative Step.
int Decode(ScanBits& bits, const JpegScanChecker::Table& t, Step& step) {
    if (bits.Count() < 16) bits.Fill(32);
    const int available = bits.Count();
    if (available >= 9) {
        const uint16_t entry = t.fast[bits.Peek(9)];
        if (entry != 0) {
            bits.Consume(entry >> 8);
            return entry & 255;
        }
    }
    const uint32_t peek = available > 0 ? bits.Peek(std::min(available, 16)) << (16 - std::min(available, 16)) : 0;
    for (int length = 1; length <= 16; ++length) {
        const int32_t code = int32_t(peek >> (16 - length));
        if (code <= t.maxCode[size_t(length)]) {
            if (length > available) break;
            bits.Consume(length);
            return t.values[size_t(t.firstIndex[size_t(length)] + code - t.firstCode[size_t(length)])];
        }
    }
    step = available < 16 ? Step::RanOut : Step::Corrupt;
    return -1;
}

// The value of s magnitude bits, as the decoder extends it.
int32_t Extend(uint32_t bits, int s) {
    return bits < (1u << (s - 1)) ? int32_t(bits) - (1 << s) + 1 : int32_t(bits);
}

}  // namespace

void JpegScanChecker::SetFrame(bool progressive, uint32_t width, uint32_t height,
                               const std::vector<Component>& components) {
    progressive_ = progressive;
    uint32_t hMax = 1, vMax = 1;
    for (const Component& c : components) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    mcusWide_ = (width + 8 * hMax - 1) / (8 * hMax);
    mcusHigh_ = (height + 8 * vMax - 1) / (8 * vMax);
    components_.clear();
    for (const Component& c : components) {
        FrameComponent f;
        f.c = c;
        const uint32_t w = (width * c.h + hMax - 1) / hMax, h = (height * c.v + vMax - 1) / vMax;
        f.blocksWide = (w + 7) / 8;
        f.blocksHigh = (h + 7) / 8;
        components_.push_back(std::move(f));
    }
}

bool JpegScanChecker::DefineTables(const uint8_t* seg, size_t size, std::string& error) {
    size_t at = 0;
    while (at < size) {
        if (size - at < 17) {
            error = "Decode failed: bad DHT header";
            return false;
        }
        const uint32_t kind = seg[at] >> 4, id = seg[at] & 15;
        if (kind > 1 || id > 3) {
            error = "Decode failed: bad DHT header";
            return false;
        }
        uint32_t counts[16], total = 0;
        for (int i = 0; i < 16; ++i) total += counts[i] = seg[at + 1 + size_t(i)];
        if (total > 256 || size - at - 17 < total) {
            error = "Decode failed: bad DHT header";
            return false;
        }
        Table t;
        t.defined = true;
        std::copy(seg + at + 17, seg + at + 17 + total, t.values.begin());
        // Canonical codes, shortest first, as the decoder assigns them.
        int32_t code = 0, index = 0;
        t.maxCode[0] = -1;
        for (int length = 1; length <= 16; ++length) {
            t.firstIndex[size_t(length)] = index;
            t.firstCode[size_t(length)] = code;
            for (uint32_t i = 0; i < counts[length - 1]; ++i, ++index, ++code) {
                if (code >= (1 << length)) {  // more codes than this length has
                    error = "Decode failed: bad code lengths";
                    return false;
                }
                if (length <= 9) {
                    const uint32_t first = uint32_t(code) << (9 - length);
                    for (uint32_t x = 0; x < (1u << (9 - length)); ++x)
                        t.fast[first + x] = uint16_t(length << 8 | t.values[size_t(index)]);
                }
            }
            t.maxCode[size_t(length)] = counts[length - 1] > 0 ? code - 1 : -1;
            code <<= 1;
        }
        t.maxCode[17] = -1;
        for (uint32_t i = 0; i < 512; ++i) {
            const uint32_t length = t.fast[i] >> 8, rs = t.fast[i] & 255, magnitude = rs & 15;
            if (length > 0 && magnitude > 0 && length + magnitude <= 9)
                t.fastAc[i] = uint16_t(1 << 8 | (rs >> 4) << 4 | (length + magnitude));
        }
        (kind == 0 ? dc_ : ac_)[id] = t;
        at += 17 + total;
    }
    return true;
}

bool JpegScanChecker::CheckScan(const uint8_t* header, size_t size, const uint8_t* data, size_t dataSize,
                                std::string& error) {
    // The header, checked as the decoder checks it.
    const size_t count = size >= 1 ? header[0] : 0;
    if (count < 1 || count > 4 || count > components_.size() || size != 4 + 2 * count) {
        error = kCorruptHeader;
        return false;
    }
    struct ScanComponent {
        FrameComponent* f;
        const Table* dc;
        const Table* ac;
    };
    std::vector<ScanComponent> scan;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = header[1 + 2 * i], tables = header[2 + 2 * i];
        auto it = std::find_if(components_.begin(), components_.end(), [&](const FrameComponent& f) { return f.c.id == id; });
        if (it == components_.end() || (tables >> 4) > 3 || (tables & 15) > 3) {
            error = kCorruptHeader;
            return false;
        }
        scan.push_back(ScanComponent{&*it, &dc_[tables >> 4], &ac_[tables & 15]});
    }
    const uint32_t start = header[1 + 2 * count], end = header[2 + 2 * count];
    const uint32_t high = header[3 + 2 * count] >> 4, low = header[3 + 2 * count] & 15;
    if (progressive_) {
        if (start > 63 || end > 63 || start > end || high > 13 || low > 13) {
            error = kCorruptHeader;
            return false;
        }
        // A DC scan has no AC coefficients; AC coefficients come one component at a time.
        if ((start == 0 && end != 0) || (start > 0 && count != 1)) {
            error = kCorruptHeader;
            return false;
        }
        if (start > 0 && scan[0].f->nonZero.empty())
            scan[0].f->nonZero.assign(size_t(scan[0].f->blocksWide) * scan[0].f->blocksHigh, 0);
        // A first DC scan clears the blocks' AC coefficients in the decoder.
        if (start == 0 && high == 0)
            for (const ScanComponent& c : scan) std::fill(c.f->nonZero.begin(), c.f->nonZero.end(), 0);
    } else if (start != 0 || high != 0 || low != 0) {
        error = kCorruptHeader;
        return false;
    }
    // The tables a block will use must exist.
    for (const ScanComponent& s : scan) {
        const bool needsDc = !progressive_ || (start == 0 && high == 0);
        const bool needsAc = !progressive_ || start > 0;
        if ((needsDc && !s.dc->defined) || (needsAc && !s.ac->defined)) {
            error = kCorruptData;
            return false;
        }
    }

    ScanBits bits(data, dataSize);
    Step step = Step::Ok;
    uint32_t endOfBands = 0;  // progressive AC: blocks still covered by an end-of-band run
    uint32_t value = 0;

    // One block of a sequential scan: a DC difference, then AC run/size
    // codes until an end of block or the 63rd coefficient.
    auto sequentialBlock = [&](const ScanComponent& s) {
        const int size = Decode(bits, *s.dc, step);
        if (size < 0) return false;
        if (size > 15) return (step = Step::Corrupt), false;
        if (!bits.Get(size, value)) return (step = Step::RanOut), false;
        for (int k = 1; k < 64;) {
            // A short code with its magnitude bits is taken in one step.
            if (bits.Count() < 16) bits.Fill(32);
            if (bits.Count() >= 9) {
                const uint16_t both = s.ac->fastAc[bits.Peek(9)];
                if (both != 0) {
                    k += ((both >> 4) & 15) + 1;
                    bits.Consume(both & 15);
                    continue;
                }
            }
            const int rs = Decode(bits, *s.ac, step);
            if (rs < 0) return false;
            const int run = rs >> 4, magnitude = rs & 15;
            if (magnitude == 0) {
                if (rs != 0xF0) break;  // end of block
                k += 16;
            } else {
                k += run + 1;
                if (!bits.Get(magnitude, value)) return (step = Step::RanOut), false;
            }
        }
        return true;
    };
    auto dcBlock = [&](const ScanComponent& s) {
        if (high != 0) {
            if (!bits.Get(1, value)) return (step = Step::RanOut), false;
            return true;
        }
        const int size = Decode(bits, *s.dc, step);
        if (size < 0) return false;
        if (size > 15) return (step = Step::Corrupt), false;
        if (!bits.Get(size, value)) return (step = Step::RanOut), false;
        return true;
    };
    // A first AC scan sets coefficients; a refinement reads a correction bit
    // for each one set before, so which ones are set is kept per block.
    auto acBlock = [&](const ScanComponent& s, uint64_t& set) {
        auto position = [](uint32_t k) { return uint64_t(1) << std::min<uint32_t>(k, 63); };
        if (high == 0) {
            if (endOfBands > 0) {
                --endOfBands;
                return true;
            }
            for (uint32_t k = start; k <= end;) {
                const int rs = Decode(bits, *s.ac, step);
                if (rs < 0) return false;
                const int run = rs >> 4, magnitude = rs & 15;
                if (magnitude == 0) {
                    if (run < 15) {
                        if (!bits.Get(run, value)) return (step = Step::RanOut), false;
                        endOfBands = (1u << run) + value - 1;
                        break;
                    }
                    k += 16;
                } else {
                    k += uint32_t(run);
                    if (!bits.Get(magnitude, value)) return (step = Step::RanOut), false;
                    // The decoder keeps coefficients in 16 bits; one that
                    // overflows there could read as unset.
                    const int64_t coefficient = int64_t(Extend(value, magnitude)) * (int64_t(1) << low);
                    if (coefficient < -32768 || coefficient > 32767) return (step = Step::Corrupt), false;
                    set |= position(k);
                    ++k;
                }
            }
            return true;
        }
        uint32_t k = start;
        if (endOfBands > 0) {
            --endOfBands;
            for (; k <= end; ++k) {
                if ((set & position(k)) && !bits.Get(1, value)) return (step = Step::RanOut), false;
            }
            return true;
        }
        while (k <= end) {
            const int rs = Decode(bits, *s.ac, step);
            if (rs < 0) return false;
            int run = rs >> 4;
            const int magnitude = rs & 15;
            if (magnitude == 0) {
                if (run < 15) {
                    if (!bits.Get(run, value)) return (step = Step::RanOut), false;
                    endOfBands = (1u << run) + value - 1;
                    run = 64;  // the rest of the band: correction bits only
                }
            } else {
                if (magnitude != 1) return (step = Step::Corrupt), false;
                if (!bits.Get(1, value)) return (step = Step::RanOut), false;
            }
            while (k <= end) {
                const uint32_t z = k++;
                if (set & position(z)) {
                    if (!bits.Get(1, value)) return (step = Step::RanOut), false;
                } else {
                    if (run == 0) {
                        if (magnitude != 0) set |= position(z);
                        break;
                    }
                    --run;
                }
            }
        }
        return true;
    };

    uint32_t todo = restartInterval_;
    uint64_t unitsLeft = 0;
    // After each MCU (or block of a lone component): a restart interval may end.
    auto afterUnit = [&]() {
        --unitsLeft;
        if (restartInterval_ == 0 || --todo > 0 || unitsLeft == 0) return true;
        if (!bits.NextInterval()) return (step = Step::Corrupt), false;
        todo = restartInterval_;
        endOfBands = 0;
        return true;
    };
    bool ok = true;
    if (count == 1) {
        FrameComponent& f = *scan[0].f;
        unitsLeft = uint64_t(f.blocksWide) * f.blocksHigh;
        for (uint32_t y = 0; ok && y < f.blocksHigh; ++y) {
            for (uint32_t x = 0; ok && x < f.blocksWide; ++x) {
                if (!progressive_) ok = sequentialBlock(scan[0]);
                else if (start == 0) ok = dcBlock(scan[0]);
                else ok = acBlock(scan[0], f.nonZero[size_t(y) * f.blocksWide + x]);
                ok = ok && afterUnit();
            }
        }
    } else {
        unitsLeft = uint64_t(mcusWide_) * mcusHigh_;
        for (uint64_t mcu = 0; ok && mcu < uint64_t(mcusWide_) * mcusHigh_; ++mcu) {
            for (const ScanComponent& s : scan) {
                for (uint32_t b = 0; ok && b < s.f->c.h * s.f->c.v; ++b)
                    ok = progressive_ ? dcBlock(s) : sequentialBlock(s);
            }
            ok = ok && afterUnit();
        }
    }
    if (!ok) error = step == Step::RanOut ? kRanOut : kCorruptData;
    return ok;
}
