#include "engine/image_document.h"

#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>

#include "engine/parallel.h"
#include "engine/png_writer.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
// Replaces `to` by `from` in one step (MoveFileExW); lives in file_replace_win.cpp.
bool ReplaceFileAtomically(const std::wstring& from, const std::wstring& to);
#endif

namespace {

constexpr size_t kReadChunk = 65536;

struct StbiFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using ScopedFile = std::unique_ptr<FILE, FileCloser>;

bool RemoveFileWide(const std::wstring& path) {
#ifdef _WIN32
    return _wremove(path.c_str()) == 0;
#else
    return std::remove(WideToUtf8Path(path).c_str()) == 0;
#endif
}

bool RenameOver(const std::wstring& from, const std::wstring& to) {
#ifdef _WIN32
    return ReplaceFileAtomically(from, to);
#else
    return std::rename(WideToUtf8Path(from).c_str(), WideToUtf8Path(to).c_str()) == 0;
#endif
}

// The byte count of an open file, or -1 when the stream cannot tell.
int64_t FileSize(FILE* f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    int64_t size = _ftelli64(f);
    if (_fseeki64(f, 0, SEEK_SET) != 0) return -1;
    return size;
#else
    struct stat info;
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return int64_t(info.st_size);
#endif
}

bool FlushToDisk(FILE* f) {
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

// A name beside the target that no other save picks: the target's name, a
// per-process random tag and a counter.
std::wstring TemporaryPathFor(const std::wstring& target) {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t tag = [] {
        uint64_t t = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device rd;
            t ^= (uint64_t(rd()) << 32) ^ rd();
        } catch (...) {
            // The clock alone is unique enough for one machine.
        }
        return t;
    }();
    uint64_t n = tag ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring suffix = L".";
    for (int i = 0; i < 12; ++i) suffix += kHex[(n >> (i * 4)) & 15];
    return target + suffix + L".tmp";
}

size_t WriteBytes(const SaveSteps& steps, const uint8_t* data, size_t size, FILE* file) {
    if (steps.write) return steps.write(data, size, file);
    return std::fwrite(data, 1, size, file);
}

// The JPEG decoder we link trusts the code counts of a Huffman table and
// writes past its 256-entry arrays when they add up to more. Walk the markers
// the way the decoder does and refuse such a table before it is parsed.
bool JpegHuffmanTablesFit(const uint8_t* data, size_t length) {
    auto byteAt = [&](size_t i) -> uint32_t { return i < length ? data[i] : 0u; };
    size_t pos = 0;
    while (pos < length && data[pos] == 0xFF) ++pos;
    if (pos == 0 || pos >= length || data[pos] != 0xD8) return true;  // not a JPEG
    ++pos;
    while (pos < length) {
        if (data[pos] != 0xFF) {
            ++pos;  // entropy-coded data, or junk the decoder skips
            continue;
        }
        while (pos < length && data[pos] == 0xFF) ++pos;
        if (pos >= length) break;
        uint32_t marker = data[pos++];
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xD8) {
            continue;  // stuffed byte or restart marker inside a scan, or a marker without a length
        }
        if (marker == 0xD9) return true;  // end of image: the decoder reads no further
        int64_t segment = int64_t((byteAt(pos) << 8) | byteAt(pos + 1)) - 2;
        pos += 2;
        if (segment < 0) return true;  // the decoder stops here
        if (marker == 0xC4) {
            int64_t left = segment;
            size_t at = pos;
            while (left > 0) {
                uint32_t total = 0;
                for (size_t i = 1; i <= 16; ++i) total += byteAt(at + i);
                if (total > 256) return false;
                at += 17 + total;
                left -= 17 + int64_t(total);
            }
        }
        pos += size_t(segment);  // after a scan header, the scan's data follows
    }
    return true;
}

void AppendCodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendWide(std::wstring& out, uint32_t cp) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += wchar_t(0xD800 + (cp >> 10));
            out += wchar_t(0xDC00 + (cp & 0x3FF));
            return;
        }
    }
    out += wchar_t(cp);
}

}  // namespace

bool IsValidImage(const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    uint64_t bytes = uint64_t(image.width) * uint64_t(image.height) * 4u;
    return image.pixels.size() == bytes;
}

int64_t PixelCount(const RgbaImage& image) {
    return IsValidImage(image) ? int64_t(image.width) * image.height : 0;
}

std::string WideToUtf8Path(const std::wstring& path) {
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        uint32_t cp = uint32_t(path[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < path.size()) {
                uint32_t lo = uint32_t(path[i + 1]);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    ++i;
                }
            }
            // A lone surrogate is a legal file name character on Windows; it
            // keeps its three-byte form so the path survives a round trip.
        } else {
            // Bytes that were not UTF-8 in a Linux file name come back as
            // U+DC80..U+DCFF (see Utf8ToWidePath) and return to those bytes.
            if (cp >= 0xDC80 && cp <= 0xDCFF) {
                out += char(cp - 0xDC00);
                continue;
            }
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
        }
        AppendCodePoint(out, cp);
    }
    return out;
}

std::wstring Utf8ToWidePath(const std::string& path) {
    std::wstring out;
    out.reserve(path.size());
    const size_t n = path.size();
    for (size_t i = 0; i < n;) {
        uint8_t b = uint8_t(path[i]);
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + size_t(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            uint8_t c = uint8_t(path[i + size_t(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (ok) {
            static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
            ok = cp >= kMin[extra] && cp <= 0x10FFFF;
            // Surrogates decode only on Windows, where they can be in a name.
            if (sizeof(wchar_t) == 4 && cp >= 0xD800 && cp < 0xE000) ok = false;
        }
        if (!ok) {
            if constexpr (sizeof(wchar_t) == 4) {
                out += wchar_t(0xDC00 + b);  // keeps a stray byte of a Linux name
            } else {
                out += wchar_t(0xFFFD);
            }
            ++i;
            continue;
        }
        AppendWide(out, cp);
        i += size_t(extra) + 1;
    }
    return out;
}

FILE* OpenFileWide(const std::wstring& path, const char* mode) {
#ifdef _WIN32
    std::wstring wideMode;
    for (const char* m = mode; *m; ++m) wideMode += wchar_t(*m);
    FILE* f = nullptr;
    if (_wfopen_s(&f, path.c_str(), wideMode.c_str()) != 0) return nullptr;
    return f;
#else
    return std::fopen(WideToUtf8Path(path).c_str(), mode);
#endif
}

bool LoadImageFile(const std::wstring& path, RgbaImage& image, std::vector<uint8_t>& sourcePixels,
                   std::string& error) {
    try {
        ScopedFile file(OpenFileWide(path, "rb"));
        if (!file) {
            error = "Cannot open file";
            return false;
        }
        // A size known in advance refuses a huge file unread and sizes the
        // buffer once; streams that cannot tell are simply read to the end.
        int64_t size = FileSize(file.get());
        if (size > kMaxImageFileBytes) {
            error = "File too large";
            return false;
        }
        std::vector<uint8_t> bytes;
        if (size > 0) bytes.reserve(size_t(size) + kReadChunk);  // room for the last, empty read
        size_t used = 0;
        for (;;) {
            bytes.resize(used + kReadChunk);
            size_t n = std::fread(bytes.data() + used, 1, kReadChunk, file.get());
            used += n;
            if (n == 0) break;
            if (int64_t(used) > kMaxImageFileBytes) {
                error = "File too large";
                return false;
            }
        }
        // A folder opens on some systems but cannot be read.
        if (std::ferror(file.get())) {
            error = "Cannot open file";
            return false;
        }
        bytes.resize(used);
        file.reset();
        return DecodeImageBytes(bytes.data(), bytes.size(), image, sourcePixels, error);
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
}

namespace {

bool DecodeChecked(const uint8_t* bytes, size_t length, RgbaImage& image, std::vector<uint8_t>& sourcePixels,
                   std::string& error) {
    if (length == 0 || bytes == nullptr) {
        error = "Empty file";
        return false;
    }
    if (length > size_t(kMaxImageFileBytes)) {
        error = "File too large";
        return false;
    }
    if (!JpegHuffmanTablesFit(bytes, length)) {
        error = "Decode failed: bad DHT header";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, int(length), &w, &h, &channels)) {
        error = "Cannot read image info";
        return false;
    }
    auto withinLimits = [](int64_t width, int64_t height) {
        return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
               width * height <= kMaxImagePixels;
    };
    if (!withinLimits(w, h)) {
        error = "Image dimensions exceed supported limit";
        return false;
    }
    int dw = 0, dh = 0;
    std::unique_ptr<stbi_uc, StbiFree> decoded(stbi_load_from_memory(bytes, int(length), &dw, &dh, &channels, 4));
    if (!decoded) {
        const char* reason = stbi_failure_reason();
        error = std::string("Decode failed: ") + (reason && *reason ? reason : "unknown");
        return false;
    }
    // The decoder's own size is the one its buffer has; it must obey the limits too.
    if (!withinLimits(dw, dh)) {
        error = "Image dimensions exceed supported limit";
        return false;
    }
    // Both copies exist before either output changes.
    size_t count = size_t(dw) * size_t(dh) * 4;
    std::vector<uint8_t> pixels(decoded.get(), decoded.get() + count);
    std::vector<uint8_t> source(pixels);
    image.width = dw;
    image.height = dh;
    image.pixels.swap(pixels);
    sourcePixels.swap(source);
    return true;
}

}  // namespace

bool DecodeImageBytes(const uint8_t* bytes, size_t length, RgbaImage& image,
                      std::vector<uint8_t>& sourcePixels, std::string& error) {
    try {
        return DecodeChecked(bytes, length, image, sourcePixels, error);
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
}

bool DecodeImageBytes(const uint8_t* bytes, size_t length, RgbaImage& image, std::string& error) {
    RgbaImage decoded;
    std::vector<uint8_t> unused;
    if (!DecodeImageBytes(bytes, length, decoded, unused, error)) return false;
    image = std::move(decoded);  // a move: cannot fail
    return true;
}

bool EncodePng(const RgbaImage& image, std::vector<uint8_t>& png, std::string& error) {
    if (!IsValidImage(image)) {
        error = "No image to save";
        return false;
    }
    return EncodePngBytes(image.pixels.data(), image.pixels.size(), image.width, image.height, {}, png, error);
}

bool SavePng(const std::wstring& path, const RgbaImage& image, std::string& error) {
    return SavePngWithSteps(path, image, error, SaveSteps{});
}

namespace {

bool SaveThroughTemporary(const std::wstring& path, const RgbaImage& image, std::string& error,
                          const SaveSteps& steps, std::wstring& temp) {
    if (!IsValidImage(image)) {
        error = "No image to save";
        return false;
    }
    if (path.empty()) {
        error = "Cannot create file";
        return false;
    }
    temp = TemporaryPathFor(path);
    ScopedFile file(OpenFileWide(temp, "wb"));
    if (!file) {
        temp.clear();
        error = "Cannot create file";
        return false;
    }
    // From here on every failure removes the temporary file; the target is
    // only touched by the final replace.
    auto fail = [&](const char* message) {
        file.reset();
        RemoveFileWide(temp);
        error = message;
        return false;
    };

    bool encoded = false;
    bool written = false;
    if (steps.encode) {
        std::vector<uint8_t> png;
        encoded = steps.encode(image, png);
        written = encoded && WriteBytes(steps, png.data(), png.size(), file.get()) == png.size();
    } else {
        std::string message;
        const PngSink sink = [&](const uint8_t* data, size_t size) {
            return WriteBytes(steps, data, size, file.get()) == size;
        };
        if (!WritePng(image.pixels.data(), image.pixels.size(), image.width, image.height, {}, sink, message))
            return fail(message.c_str());
        encoded = written = true;
    }
    if (!encoded) return fail("PNG encode failed");
    if (!written || !FlushToDisk(file.get())) return fail("Cannot write file");
    if (std::fclose(file.release()) != 0) return fail("Cannot write file");
    bool replaced = steps.replace ? steps.replace(temp, path) : RenameOver(temp, path);
    if (!replaced) return fail("Cannot write file");
    temp.clear();
    return true;
}

}  // namespace

bool SavePngWithSteps(const std::wstring& path, const RgbaImage& image, std::string& error, const SaveSteps& steps) {
    std::wstring temp;
    try {
        return SaveThroughTemporary(path, image, error, steps, temp);
    } catch (const std::bad_alloc&) {
        // Whatever was created is removed; the target was never touched.
        try {
            if (!temp.empty()) RemoveFileWide(temp);
        } catch (const std::bad_alloc&) {
            // Nothing more can be done without memory.
        }
        error = "Out of memory";
        return false;
    }
}

void ApplyRemovalMask(RgbaImage& image, const SoftMask& mask) {
    if (!IsValidImage(image) || int64_t(mask.size()) != PixelCount(image)) return;
    uint8_t* pixels = image.pixels.data();
    const float* m = mask.data();
    ParallelFor(PixelCount(image), 1 << 16, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            float f = 1.0f - m[i];
            // Engine masks stay in [0, 1]; anything else must not wrap the byte.
            if (!(f > 0.0f)) f = 0.0f;
            if (f > 1.0f) f = 1.0f;
            uint8_t& alpha = pixels[i * 4 + 3];
            alpha = uint8_t(int(float(alpha) * f + 0.5f));
        }
    });
}
