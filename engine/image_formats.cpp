#include "engine/image_formats.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/image.h"
#include "engine/jpeg_scans.h"

namespace {

constexpr const char* kLimitMessage = kImageLimitExceeded;
constexpr char kImageDataMissing[] = "Decode failed: image data missing";

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

bool WithinLimits(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// Records the size, or fails with the limit message.
bool SetSize(ImageFileFacts& facts, int64_t width, int64_t height, std::string& error) {
    if (!WithinLimits(width, height)) return Fail(error, kLimitMessage);
    facts.width = int32_t(width);
    facts.height = int32_t(height);
    return true;
}

bool StartsWith(const uint8_t* bytes, size_t length, const char* prefix, size_t prefixLength) {
    return length >= prefixLength && std::memcmp(bytes, prefix, prefixLength) == 0;
}

// A file cut short inside the signature itself still names its type.
bool SignatureOrItsStart(const uint8_t* bytes, size_t length, const char* signature, size_t signatureLength) {
    return length > 0 && std::memcmp(bytes, signature, std::min(length, signatureLength)) == 0;
}

constexpr char kPngSignature[] = "\x89PNG\r\n\x1A\n";

// An ICC profile is kept only if its header agrees with its length.
bool PlausibleIccProfile(const std::vector<uint8_t>& profile) {
    return profile.size() >= 132 && Be32(profile.data()) == profile.size() &&
           std::memcmp(profile.data() + 36, "acsp", 4) == 0;
}

// --- PNG

// An iCCP chunk: a name of 1 to 79 bytes, a zero, method 0, a zlib stream.
void ReadIccChunk(const uint8_t* data, size_t size, ColourDescription& colour) {
    const uint8_t* end = std::find(data, data + std::min<size_t>(size, 80), uint8_t(0));
    const size_t nameLength = size_t(end - data);
    if (nameLength == 0 || nameLength > 79 || nameLength + 2 > size || data[nameLength + 1] != 0) return;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return;
    std::vector<uint8_t> profile;
    stream.next_in = const_cast<Bytef*>(data + nameLength + 2);
    stream.avail_in = uInt(size - nameLength - 2);
    int status = Z_OK;
    try {
        std::array<uint8_t, 16384> buffer;
        while (status == Z_OK && profile.size() <= kMaxIccProfileBytes) {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) break;
            profile.insert(profile.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
            if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;  // the stream ends early
        }
    } catch (const std::bad_alloc&) {
        status = Z_MEM_ERROR;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || profile.size() > kMaxIccProfileBytes || !PlausibleIccProfile(profile)) return;
    colour.iccProfile = std::move(profile);
    colour.iccName.assign(reinterpret_cast<const char*>(data), nameLength);
}

// The colour chunks count only before the palette and the image data, and
// only the first of each kind.
void ReadPngColourChunk(const char* type, const uint8_t* data, size_t size, ColourDescription& colour,
                        bool& seenIcc) {
    if (std::memcmp(type, "iCCP", 4) == 0) {
        if (!seenIcc) ReadIccChunk(data, size, colour);
        seenIcc = true;
    } else if (std::memcmp(type, "sRGB", 4) == 0) {
        if (colour.srgbIntent < 0 && size == 1 && data[0] <= 3) colour.srgbIntent = data[0];
    } else if (std::memcmp(type, "gAMA", 4) == 0) {
        if (colour.gamma == 0 && size == 4) {
            const uint32_t gamma = Be32(data);
            if (gamma > 0 && gamma <= 0x7FFFFFFFu) colour.gamma = gamma;
        }
    } else if (std::memcmp(type, "cHRM", 4) == 0) {
        if (colour.hasChromaticities || size != 32) return;
        std::array<uint32_t, 8> values{};
        for (size_t i = 0; i < 8; ++i) {
            values[i] = Be32(data + 4 * i);
            if (values[i] > 0x7FFFFFFFu) return;
        }
        colour.chromaticities = values;
        colour.hasChromaticities = true;
    }
}

bool ValidPngDepth(uint32_t depth, uint32_t colourType) {
    switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

bool InspectPng(const uint8_t* d, size_t n, ImageFileFacts& facts, ColourDescription* colour, std::string& error) {
    size_t pos = 8;
    if (n < pos + 8) return Fail(error, kTruncatedFile);
    // Apple's variant puts a CgBI chunk before the header; the decoder reads it.
    if (std::memcmp(d + pos + 4, "CgBI", 4) == 0) {
        const uint32_t length = Be32(d + pos);
        if (length > n - pos - 8 || n - pos - 8 - length < 4) return Fail(error, kTruncatedFile);
        pos += 12 + length;
        if (n < pos + 8) return Fail(error, kTruncatedFile);
    }
    if (std::memcmp(d + pos + 4, "IHDR", 4) != 0 || Be32(d + pos) != 13)
        return Fail(error, "Cannot read image info: no PNG header chunk");
    if (n < pos + 8 + 13) return Fail(error, kTruncatedFile);
    const uint8_t* h = d + pos + 8;
    const uint32_t width = Be32(h), height = Be32(h + 4);
    const uint32_t depth = h[8], colourType = h[9];
    if (!ValidPngDepth(depth, colourType) || h[10] != 0 || h[11] != 0 || h[12] > 1)
        return Fail(error, "Cannot read image info: corrupt PNG header");
    if (!SetSize(facts, width, height, error)) return false;

    ColourDescription found;
    bool seenIcc = false, seenImageData = false, seenPalette = false;
    for (;;) {
        if (n - pos < 12) return Fail(error, kTruncatedFile);
        const uint32_t length = Be32(d + pos);
        if (length > 0x7FFFFFFFu) return Fail(error, "Decode failed: corrupt PNG chunk length");
        if (n - pos - 12 < length) return Fail(error, kTruncatedFile);
        const char* type = reinterpret_cast<const char*>(d + pos + 4);
        const uint8_t* data = d + pos + 8;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            seenImageData = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            if (!seenImageData) return Fail(error, kImageDataMissing);
            break;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            seenPalette = true;
        } else if (colour && !seenImageData && !seenPalette) {
            ReadPngColourChunk(type, data, length, found, seenIcc);
        }
        pos += 12 + size_t(length);
    }
    if (colour) *colour = std::move(found);
    return true;
}

// --- JPEG

struct JpegComponent {
    uint32_t id = 0;
    uint32_t h = 1;
    uint32_t v = 1;
    bool dcCovered = false;
};

struct JpegFrame {
    bool seen = false;
    bool progressive = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<JpegComponent> components;
    uint32_t hMax = 1;
    uint32_t vMax = 1;
};

// Counts that add up to more than 256 codes make the decoder write past its
// 256-entry tables. It reads each table's 16 counts even where the segment
// has fewer bytes left, so they are taken from the file as it reads them.
bool HuffmanTablesFit(const uint8_t* d, size_t n, size_t at, size_t size) {
    auto byteAt = [&](size_t i) -> uint32_t { return i < n ? d[i] : 0u; };
    int64_t left = int64_t(size);
    while (left > 0) {
        uint32_t total = 0;
        for (size_t i = 1; i <= 16; ++i) total += byteAt(at + i);
        if (total > 256) return false;
        at += 17 + total;
        left -= 17 + int64_t(total);
    }
    return true;
}

bool ReadJpegFrame(uint8_t marker, const uint8_t* seg, size_t size, JpegFrame& frame, ImageFileFacts& facts,
                   std::string& error) {
    if (size < 6) return Fail(error, "Cannot read image info: corrupt JPEG frame header");
    const uint32_t precision = seg[0];
    const uint32_t height = Be16(seg + 1), width = Be16(seg + 3), count = seg[5];
    if (count == 0 || size < 6 + 3 * size_t(count) || (precision != 8 && precision != 12))
        return Fail(error, "Cannot read image info: corrupt JPEG frame header");
    if (precision != 8) return Fail(error, std::string(kUnsupportedFormat) + ": 12-bit JPEG");
    if (count != 1 && count != 3 && count != 4)
        return Fail(error, std::string(kUnsupportedFormat) + ": JPEG with " + std::to_string(count) + " colour components");
    if (!SetSize(facts, width, height, error)) return false;
    frame.seen = true;
    frame.progressive = marker == 0xC2;
    frame.width = width;
    frame.height = height;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* c = seg + 6 + 3 * i;
        JpegComponent component;
        component.id = c[0];
        component.h = c[1] >> 4;
        component.v = c[1] & 15;
        if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4)
            return Fail(error, "Cannot read image info: corrupt JPEG frame header");
        frame.hMax = std::max(frame.hMax, component.h);
        frame.vMax = std::max(frame.vMax, component.v);
        frame.components.push_back(component);
    }
    return true;
}

// The 8 x 8 blocks of one component when a scan carries it alone; an
// interleaved scan pads to whole MCUs and so holds at least as many.
uint64_t ComponentBlocks(const JpegFrame& frame, const JpegComponent& c) {
    const uint64_t w = (uint64_t(frame.width) * c.h + frame.hMax - 1) / frame.hMax;
    const uint64_t h = (uint64_t(frame.height) * c.v + frame.vMax - 1) / frame.vMax;
    return ((w + 7) / 8) * ((h + 7) / 8);
}

// The entropy-coded data after a scan header, up to the next marker that is
// not a restart; false when the file ends inside it.
bool SkipScanData(const uint8_t* d, size_t n, size_t& pos) {
    while (pos < n) {
        if (d[pos] != 0xFF) {
            ++pos;
            continue;
        }
        if (pos + 1 >= n) return false;
        const uint8_t next = d[pos + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            pos += 2;  // a stuffed 0xFF byte, or a restart marker inside the scan
        } else if (next == 0xFF) {
            ++pos;  // a fill byte before a marker
        } else {
            return true;
        }
    }
    return false;
}

// A scan header, then its data. Each block of a sequential scan costs at
// least two bits (its DC code and an end-of-block code), each block of a
// progressive first DC scan or DC refinement at least one; progressive AC
// scans can cover whole bands of blocks with a single run, so they give no bound.
bool ReadJpegScan(const uint8_t* d, size_t n, const uint8_t* seg, size_t size, size_t& pos, JpegFrame& frame,
                  JpegScanChecker& checker, std::string& error) {
    if (!frame.seen) return Fail(error, "Cannot read image info: image data before the JPEG frame header");
    if (size < 1) return Fail(error, "Decode failed: corrupt JPEG scan header");
    const size_t count = seg[0];
    if (count < 1 || count > 4 || size < 1 + 2 * count + 3) return Fail(error, "Decode failed: corrupt JPEG scan header");
    const uint32_t spectralStart = seg[1 + 2 * count];
    uint64_t bitsNeeded = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = seg[1 + 2 * i];
        for (JpegComponent& c : frame.components) {
            if (c.id != id) continue;
            if (spectralStart == 0) {
                c.dcCovered = true;
                bitsNeeded += ComponentBlocks(frame, c) * (frame.progressive ? 1 : 2);
            }
            break;
        }
    }
    const size_t start = pos;
    if (!SkipScanData(d, n, pos)) return Fail(error, kTruncatedFile);
    // A quick bound first, then every symbol.
    if (uint64_t(pos - start) * 8 < bitsNeeded) return Fail(error, "Decode failed: image data too short for its size");
    return checker.CheckScan(seg, size, d + start, pos - start, error);
}

// The orientation tag (0x0112, a SHORT) of the first image directory of an
// "Exif" APP1 segment; 1 when there is none or it is out of range.
int ReadExifOrientation(const uint8_t* seg, size_t size) {
    if (size < 14 || std::memcmp(seg, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* tiff = seg + 6;
    const size_t length = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!little && !big) return 1;
    auto u16 = [&](size_t at) { return little ? Le16(tiff + at) : Be16(tiff + at); };
    auto u32 = [&](size_t at) { return little ? Le32(tiff + at) : Be32(tiff + at); };
    if (u16(2) != 42) return 1;
    const uint32_t directory = u32(4);
    if (directory > length - 2) return 1;
    const uint32_t entries = u16(directory);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t entry = size_t(directory) + 2 + 12 * size_t(i);
        if (entry + 12 > length) break;
        if (u16(entry) != 0x0112) continue;
        if (u16(entry + 2) != 3 || u32(entry + 4) < 1) return 1;
        const uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

struct IccChunk {
    uint32_t sequence;
    uint32_t count;
    const uint8_t* data;
    size_t size;
};

// The profile split over "ICC_PROFILE" APP2 segments, joined by their
// sequence numbers; nothing unless every part from 1 to the count is there once.
void JoinIccChunks(std::vector<IccChunk>& chunks, ColourDescription& colour) {
    if (chunks.empty()) return;
    const uint32_t count = chunks[0].count;
    if (count == 0 || chunks.size() != count) return;
    std::sort(chunks.begin(), chunks.end(), [](const IccChunk& a, const IccChunk& b) { return a.sequence < b.sequence; });
    std::vector<uint8_t> profile;
    for (uint32_t i = 0; i < count; ++i) {
        if (chunks[i].count != count || chunks[i].sequence != i + 1) return;
        profile.insert(profile.end(), chunks[i].data, chunks[i].data + chunks[i].size);
    }
    if (PlausibleIccProfile(profile)) colour.iccProfile = std::move(profile);
}

std::string UnsupportedJpeg(uint8_t marker) {
    const char* kind = marker == 0xC3 || marker == 0xCB ? "lossless JPEG"
                       : marker >= 0xC5 && marker <= 0xC7 ? "hierarchical JPEG"
                                                           : "arithmetic-coded JPEG";
    return std::string(kUnsupportedFormat) + ": " + kind;
}

bool InspectJpeg(const uint8_t* d, size_t n, ImageFileFacts& facts, ColourDescription* colour, std::string& error) {
    size_t pos = 0;
    while (pos < n && d[pos] == 0xFF) ++pos;
    ++pos;  // the start-of-image marker
    JpegFrame frame;
    JpegScanChecker checker;
    bool seenScan = false, seenExif = false;
    std::vector<IccChunk> iccChunks;
    for (;;) {
        // Bytes between segments are skipped here; the decoder refuses them
        // after the frame header and gives its own reason.
        while (pos < n && d[pos] != 0xFF) ++pos;
        while (pos < n && d[pos] == 0xFF) ++pos;
        if (pos >= n) return Fail(error, kTruncatedFile);
        const uint8_t marker = d[pos++];
        if (marker == 0xD9) break;  // end of image
        if (marker == 0xD8 || marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (n - pos < 2) return Fail(error, kTruncatedFile);
        const size_t length = Be16(d + pos);
        if (length < 2) return Fail(error, "Decode failed: corrupt JPEG segment length");
        if (n - pos < length) return Fail(error, kTruncatedFile);
        const uint8_t* seg = d + pos + 2;
        const size_t size = length - 2;
        pos += length;
        if (marker == 0xC4) {
            if (!HuffmanTablesFit(d, n, size_t(seg - d), size)) return Fail(error, "Decode failed: bad DHT header");
            if (!checker.DefineTables(seg, size, error)) return false;
        } else if (marker == 0xDD) {
            if (size != 2) return Fail(error, "Decode failed: corrupt JPEG restart interval");
            checker.SetRestartInterval(Be16(seg));
        } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // A second frame header is the decoder's to refuse.
            if (!frame.seen) {
                if (!ReadJpegFrame(marker, seg, size, frame, facts, error)) return false;
                std::vector<JpegScanChecker::Component> components;
                for (const JpegComponent& c : frame.components) components.push_back({c.id, c.h, c.v});
                checker.SetFrame(frame.progressive, frame.width, frame.height, components);
            }
        } else if ((marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8)) {
            return Fail(error, UnsupportedJpeg(marker));
        } else if (marker == 0xDA) {
            if (!ReadJpegScan(d, n, seg, size, pos, frame, checker, error)) return false;
            seenScan = true;
        } else if (marker == 0xE1 && !seenExif && size >= 6 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
            seenExif = true;
            facts.orientation = ReadExifOrientation(seg, size);
        } else if (marker == 0xE2 && colour && size > 14 && std::memcmp(seg, "ICC_PROFILE\0", 12) == 0) {
            iccChunks.push_back(IccChunk{seg[12], seg[13], seg + 14, size - 14});
        }
    }
    if (!frame.seen) return Fail(error, "Cannot read image info: no JPEG frame header");
    if (!seenScan) return Fail(error, kImageDataMissing);
    for (const JpegComponent& c : frame.components) {
        if (!c.dcCovered) return Fail(error, kImageDataMissing);
    }
    if (colour) {
        ColourDescription found;
        JoinIccChunks(iccChunks, found);
        *colour = std::move(found);
    }
    return true;
}

// --- BMP

bool InspectBmp(const uint8_t* d, size_t n, ImageFileFacts& facts, std::string& error) {
    if (n < 18) return Fail(error, kTruncatedFile);
    const uint64_t offset = Le32(d + 10);
    const uint32_t headerSize = Le32(d + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124) {
        if (headerSize == 16 || headerSize == 52 || headerSize == 64)
            return Fail(error, std::string(kUnsupportedFormat) + ": BMP with a " + std::to_string(headerSize) + "-byte header");
        return Fail(error, "Cannot read image info: corrupt BMP header");
    }
    if (n < 14 + size_t(headerSize)) return Fail(error, kTruncatedFile);
    int64_t width, height;
    uint32_t planes, bits, compression = 0;
    if (headerSize == 12) {
        width = Le16(d + 18);
        height = Le16(d + 20);
        planes = Le16(d + 22);
        bits = Le16(d + 24);
    } else {
        width = int32_t(Le32(d + 18));
        height = int32_t(Le32(d + 22));
        planes = Le16(d + 26);
        bits = Le16(d + 28);
        compression = Le32(d + 30);
    }
    if (planes != 1 || height == INT32_MIN) return Fail(error, "Cannot read image info: corrupt BMP header");
    const std::string unsupported = std::string(kUnsupportedFormat) + ": ";
    const std::string corrupt = "Cannot read image info: corrupt BMP header";
    if (!CheckBitmapCompression(compression, "BMP", corrupt, error)) return false;
    if (bits == 2 || bits == 64) return Fail(error, unsupported + std::to_string(bits) + "-bit BMP");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return Fail(error, corrupt);
    if (compression == 3 && bits != 16 && bits != 32) return Fail(error, corrupt);
    height = height < 0 ? -height : height;  // negative: rows stored top to bottom
    if (!SetSize(facts, width, height, error)) return false;
    // Rows are padded to four bytes; the last row's padding may be missing.
    const uint64_t rowBits = uint64_t(width) * bits;
    const uint64_t stride = (rowBits + 31) / 32 * 4;
    const uint64_t needed = offset + stride * uint64_t(height - 1) + (rowBits + 7) / 8;
    if (needed > n) return Fail(error, kTruncatedFile);
    return true;
}

// --- TGA

struct TgaHeader {
    uint32_t idLength, colourMapType, imageType, mapFirst, mapLength, mapBits, width, height, bits;
};

TgaHeader ReadTgaHeader(const uint8_t* d) {
    return TgaHeader{d[0], d[1], d[2], Le16(d + 3), Le16(d + 5), d[7], Le16(d + 12), Le16(d + 14), d[16]};
}

bool IsTgaPixelSize(uint32_t bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The fields the TGA decoder checks before it takes a file for a TGA.
bool LooksLikeTga(const uint8_t* d, size_t n) {
    if (n < 18) return false;
    const TgaHeader t = ReadTgaHeader(d);
    if (t.colourMapType > 1) return false;
    if (t.colourMapType == 1) {
        if (t.imageType != 1 && t.imageType != 9) return false;
        if (!IsTgaPixelSize(t.mapBits)) return false;
        if (t.bits != 8 && t.bits != 16) return false;
    } else {
        if (t.imageType != 2 && t.imageType != 3 && t.imageType != 10 && t.imageType != 11) return false;
        if (!IsTgaPixelSize(t.bits)) return false;
    }
    return t.width >= 1 && t.height >= 1;
}

// Bytes per palette entry or pixel as the decoder reads them (15 and 16 bits in two bytes).
uint64_t TgaBytes(uint32_t bits) { return (bits + 7) / 8; }

bool InspectTga(const uint8_t* d, size_t n, ImageFileFacts& facts, std::string& error) {
    const TgaHeader t = ReadTgaHeader(d);
    if (!SetSize(facts, t.width, t.height, error)) return false;
    const bool indexed = t.colourMapType == 1;
    const bool runLength = t.imageType >= 9;
    // The decoder skips the image id, then (for a colour-mapped image) as many
    // bytes as the index of the first map entry, then reads the map.
    uint64_t start = 18 + uint64_t(t.idLength);
    if (indexed) start += t.mapFirst + uint64_t(t.mapLength) * TgaBytes(t.mapBits);
    const uint64_t pixels = uint64_t(t.width) * t.height;
    // A run-length packet covers at most 128 pixels with a count byte and at
    // least one pixel value: fewer bytes cannot hold the image (the decoder
    // would fill the rest with zeros). The decode notices any other shortfall.
    const uint64_t needed = runLength ? start + (pixels + 127) / 128 * (1 + TgaBytes(t.bits))
                                      : start + pixels * TgaBytes(t.bits);
    if (needed > n) return Fail(error, kTruncatedFile);
    return true;
}

// --- PSD

bool InspectPsd(const uint8_t* d, size_t n, ImageFileFacts& facts, std::string& error) {
    if (n < 26) return Fail(error, kTruncatedFile);
    const std::string unsupported = std::string(kUnsupportedFormat) + ": ";
    const uint32_t version = Be16(d + 4);
    if (version == 2) return Fail(error, unsupported + "PSB (large document) file");
    if (version != 1) return Fail(error, "Cannot read image info: corrupt PSD header");
    const uint32_t channels = Be16(d + 12), height = Be32(d + 14), width = Be32(d + 18);
    const uint32_t depth = Be16(d + 22), mode = Be16(d + 24);
    const std::string corrupt = "Cannot read image info: corrupt PSD header";
    // The format allows 1 to 56 channels and 1, 8, 16 or 32 bits; the decoder reads up to 16 of 8 or 16 bits.
    if (channels == 0 || channels > 56 || (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        return Fail(error, corrupt);
    if (channels > 16) return Fail(error, unsupported + "PSD with " + std::to_string(channels) + " channels");
    if (depth != 8 && depth != 16) return Fail(error, unsupported + std::to_string(depth) + "-bit PSD");
    if (mode != 3) {
        static const char* const kModes[] = {"bitmap", "greyscale", "indexed", "RGB", "CMYK",
                                             nullptr,  nullptr,     "multichannel", "duotone", "Lab"};
        const char* name = mode < 10 ? kModes[mode] : nullptr;
        if (!name) return Fail(error, corrupt);
        return Fail(error, unsupported + "PSD in " + name + " colour mode (only RGB opens)");
    }
    if (!SetSize(facts, width, height, error)) return false;
    size_t pos = 26;
    for (int section = 0; section < 3; ++section) {  // colour mode data, image resources, layers and masks
        if (n - pos < 4) return Fail(error, kTruncatedFile);
        const uint32_t length = Be32(d + pos);
        pos += 4;
        if (n - pos < length) return Fail(error, kTruncatedFile);
        pos += length;
    }
    if (n - pos < 2) return Fail(error, kTruncatedFile);
    const uint32_t compression = Be16(d + pos);
    pos += 2;
    const uint64_t pixels = uint64_t(width) * height;
    uint64_t needed;
    if (compression == 0) {
        // The decoder reads the first four channels' planes only.
        needed = uint64_t(std::min<uint32_t>(channels, 4)) * pixels * (depth / 8);
    } else if (compression == 1) {
        // Every channel's row byte counts, then the rows they count; a row
        // takes at least two bytes per 128 bytes it unpacks to.
        const uint64_t table = uint64_t(height) * channels * 2;
        if (table > n - pos) return Fail(error, kTruncatedFile);
        const uint64_t rowBytes = uint64_t(width) * (depth / 8);
        const uint64_t minimumRow = (rowBytes + 127) / 128 * 2;
        uint64_t rows = 0;
        for (uint64_t i = 0; i < uint64_t(height) * channels; ++i) {
            const uint32_t count = Be16(d + pos + 2 * i);
            if (count < minimumRow) return Fail(error, "Decode failed: corrupt PSD data");
            rows += count;
        }
        needed = table + rows;
    } else if (compression == 2 || compression == 3) {
        return Fail(error, unsupported + "ZIP-compressed PSD");
    } else {
        return Fail(error, "Cannot read image info: corrupt PSD header");
    }
    if (needed > n - pos) return Fail(error, kTruncatedFile);
    return true;
}

// --- GIF

// Data sub-blocks: a length byte and that many bytes, until a zero length.
bool SkipSubBlocks(const uint8_t* d, size_t n, size_t& pos) {
    for (;;) {
        if (pos >= n) return false;
        const size_t length = d[pos++];
        if (length == 0) return true;
        if (n - pos < length) return false;
        pos += length;
    }
}

// The header, then blocks up to the end of the first frame's image data.
bool InspectGif(const uint8_t* d, size_t n, ImageFileFacts& facts, std::string& error) {
    if (n < 13) return Fail(error, kTruncatedFile);
    if (!SetSize(facts, Le16(d + 6), Le16(d + 8), error)) return false;
    size_t pos = 13;
    if (d[10] & 0x80) pos += size_t(3) << ((d[10] & 7) + 1);  // the global colour table
    for (;;) {
        if (pos >= n) return Fail(error, kTruncatedFile);
        const uint8_t tag = d[pos++];
        if (tag == 0x21) {  // an extension: a label, then sub-blocks
            if (pos >= n) return Fail(error, kTruncatedFile);
            ++pos;
            if (!SkipSubBlocks(d, n, pos)) return Fail(error, kTruncatedFile);
        } else if (tag == 0x2C) {  // an image: its descriptor, colour table, code size, data
            if (n - pos < 9) return Fail(error, kTruncatedFile);
            const uint8_t flags = d[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += size_t(3) << ((flags & 7) + 1);
            if (pos >= n) return Fail(error, kTruncatedFile);
            ++pos;
            if (!SkipSubBlocks(d, n, pos)) return Fail(error, kTruncatedFile);
            return true;
        } else if (tag == 0x3B) {  // the trailer, before any image
            return Fail(error, kImageDataMissing);
        } else {
            return true;  // not a GIF block: the decoder gives its reason
        }
    }
}

}  // namespace

bool CheckBitmapCompression(uint32_t compression, const std::string& noun, const std::string& corrupt,
                            std::string& error) {
    const std::string unsupported = std::string(kUnsupportedFormat) + ": ";
    switch (compression) {
    case 0:   // BI_RGB
    case 3:   // BI_BITFIELDS
        return true;
    case 1: return Fail(error, unsupported + "RLE8-compressed " + noun);
    case 2: return Fail(error, unsupported + "RLE4-compressed " + noun);
    case 4: return Fail(error, unsupported + noun + " holding a JPEG");
    case 5: return Fail(error, unsupported + noun + " holding a PNG");
    case 6: return Fail(error, unsupported + noun + " with alpha bit fields");
    case 11:
    case 12:
    case 13: return Fail(error, unsupported + "CMYK " + noun);
    default: return Fail(error, corrupt);
    }
}

const char* ImageFormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Tga: return "TGA";
    case ImageFormat::Psd: return "PSD";
    case ImageFormat::Unknown: break;
    }
    return "image";
}

ImageFormat DetectImageFormat(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return ImageFormat::Unknown;
    if (SignatureOrItsStart(bytes, length, kPngSignature, 8)) return ImageFormat::Png;
    // Fill bytes may come before the start-of-image marker.
    size_t i = 0;
    while (i < length && bytes[i] == 0xFF) ++i;
    if (i > 0 && i < length && bytes[i] == 0xD8) return ImageFormat::Jpeg;
    if (StartsWith(bytes, length, "GIF87a", 6) || StartsWith(bytes, length, "GIF89a", 6) ||
        (length < 6 && SignatureOrItsStart(bytes, length, "GIF89a", 4)))
        return ImageFormat::Gif;
    if (StartsWith(bytes, length, "BM", 2)) return ImageFormat::Bmp;
    if (SignatureOrItsStart(bytes, length, "8BPS", 4)) return ImageFormat::Psd;
    if (LooksLikeTga(bytes, length)) return ImageFormat::Tga;
    return ImageFormat::Unknown;
}

bool InspectImageFile(const uint8_t* bytes, size_t length, ImageFileFacts& facts, ColourDescription* colour,
                      std::string& error) {
    facts = ImageFileFacts{};
    facts.format = DetectImageFormat(bytes, length);
    if (colour) *colour = ColourDescription{};
    switch (facts.format) {
    case ImageFormat::Png: return InspectPng(bytes, length, facts, colour, error);
    case ImageFormat::Jpeg: return InspectJpeg(bytes, length, facts, colour, error);
    case ImageFormat::Bmp: return InspectBmp(bytes, length, facts, error);
    case ImageFormat::Gif: return InspectGif(bytes, length, facts, error);
    case ImageFormat::Tga: return InspectTga(bytes, length, facts, error);
    case ImageFormat::Psd: return InspectPsd(bytes, length, facts, error);
    case ImageFormat::Unknown: break;
    }
    return Fail(error, kUnsupportedFormat);
}
