/*
 * Turns the bytes of a PSD file into interleaved RGBA. DecodePsdComposite checks the header, steps
 * over three length-prefixed sections and spreads the colour planes over the pixels, with
 * UnpackRow expanding compressed rows and RemoveWhiteMatte correcting the colours last, in place.
 * The error text starts as the truncation message, so a plain false return means the bytes ran
 * out, while contradictory data sets the corrupt message first.
 */
#include "engine/psd_decode.h"

#include <algorithm>

#include "engine/image_formats.h"

namespace {

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

constexpr char kCorrupt[] = "Decode failed: corrupt PSD data";

// One PackBits row of exactly out.size() bytes from exactly the row's bytes;
// a packet that overruns either is corrupt.
bool UnpackRow(const uint8_t* in, size_t count, std::vector<uint8_t>& out) {
    size_t i = 0, o = 0;
    while (o < out.size()) {
        if (i >= count) return false;
        // The signed header picks the packet: 0x02 copies the next three bytes, 0xFE is -2 and
        // writes the next byte three times, and -128 is skipped without output.
        const int header = int8_t(in[i++]);
        if (header >= 0) {
            const size_t n = size_t(header) + 1;
            // Comparing with what is left cannot wrap, since i never passes count and o never
            // passes out.size().
            if (count - i < n || out.size() - o < n) return false;
            std::copy(in + i, in + i + n, out.begin() + std::ptrdiff_t(o));
            i += n;
            o += n;
        } else if (header != -128) {
            const size_t n = size_t(1 - header);
            if (i >= count || out.size() - o < n) return false;
            std::fill_n(out.begin() + std::ptrdiff_t(o), n, in[i++]);
            o += n;
        }
    }
    return true;
}

// Undoes the blend over white the way Photoshop's readers do, clamped into
// range: a colour darker than the blend allows becomes 0.
void RemoveWhiteMatte(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint8_t alpha = rgba[i + 3];
        // Zero alpha would divide by zero below, and full alpha has no white mixed in.
        if (alpha == 0 || alpha == 255) continue;
        const float a = float(alpha) / 255.0f;
        const float ra = 1.0f / a;
        // Solves stored = colour * a + 255 * (1 - a) for colour: alpha 128 and stored 191 give
        // 380.5 - 253.0 = 127.5, cut to 127.
        const float inverse = 255.0f * (1.0f - ra);
        for (size_t c = 0; c < 3; ++c) {
            const float v = float(rgba[i + c]) * ra + inverse;
            rgba[i + c] = uint8_t(std::clamp(v, 0.0f, 255.0f));
        }
    }
}

}  // namespace

bool DecodePsdComposite(const uint8_t* d, size_t n, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba,
                        std::string& error) {
    error = kTruncatedFile;
    if (n < 26) return false;
    const uint32_t channels = Be16(d + 12), h = Be32(d + 14), w = Be32(d + 18), depth = Be16(d + 22);
    if (channels < 1 || (depth != 8 && depth != 16) || w < 1 || h < 1 || w > 32768 || h > 32768) {
        error = kCorrupt;
        return false;
    }
    size_t pos = 26;
    for (int section = 0; section < 3; ++section) {
        // pos never exceeds n, so this unsigned subtraction cannot wrap, whatever length the
        // section claims.
        if (n - pos < 4) return false;
        const uint32_t length = Be32(d + pos);
        pos += 4;
        if (n - pos < length) return false;
        pos += length;
    }
    if (n - pos < 2) return false;
    const uint32_t compression = Be16(d + pos);
    pos += 2;
    const size_t bytesPerSample = depth / 8;
    const size_t rowBytes = size_t(w) * bytesPerSample;
    const size_t pixels = size_t(w) * h;
    const uint32_t used = std::min<uint32_t>(channels, 4);  // R, G, B, alpha
    rgba.assign(pixels * 4, 0);
    if (used < 4)
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    // A sample's high byte goes to its channel of the pixel.
    auto storeRow = [&](uint32_t channel, size_t y, const uint8_t* row) {
        uint8_t* out = rgba.data() + y * size_t(w) * 4 + channel;
        // Samples are big-endian, so the first byte is the high one: 0x80FF is stored as 0x80.
        for (size_t x = 0; x < w; ++x, out += 4) *out = row[x * bytesPerSample];
    };
    if (compression == 0) {
        // Widened to 64 bits because the largest image needs 4 * 32768 * 65536 bytes, more than 32
        // bits hold.
        if (uint64_t(n - pos) < uint64_t(used) * h * rowBytes) return false;
        for (uint32_t c = 0; c < used; ++c)
            for (size_t y = 0; y < h; ++y) storeRow(c, y, d + pos + (size_t(c) * h + y) * rowBytes);
    } else if (compression == 1) {
        // The byte count of every row of every channel, then the rows in that order.
        const size_t table = size_t(channels) * h * 2;
        // The table covers undecoded channels too: 5 channels of 10 rows take 100 bytes, though 40
        // counts are read. Sizing it by used would start the rows too early.
        if (n - pos < table) return false;
        const uint8_t* counts = d + pos;
        size_t at = pos + table;
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t c = 0; c < used; ++c) {
            for (size_t y = 0; y < h; ++y) {
                const size_t count = Be16(counts + (size_t(c) * h + y) * 2);
                if (n - at < count) return false;
                if (!UnpackRow(d + at, count, row)) {
                    error = kCorrupt;
                    return false;
                }
                storeRow(c, y, row.data());
                // Advances by the declared count, not by what UnpackRow consumed, so spare bytes
                // at a row's end do not shift the next row.
                at += count;
            }
        }
    } else {
        error = kCorrupt;
        return false;
    }
    // Has to wait for all planes, as it needs each pixel's colour and alpha together.
    if (channels >= 4) RemoveWhiteMatte(rgba);
    width = int32_t(w);
    height = int32_t(h);
    error.clear();
    return true;
}
