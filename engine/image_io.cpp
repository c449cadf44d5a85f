#include "engine/image_io.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/file_util.h"
#include "engine/png_writer.h"

namespace {

constexpr size_t kReadChunk = 65536;

struct StbiFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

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

}  // namespace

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
        int64_t size = OpenFileSize(file.get());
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
    bool replaced = steps.replace ? steps.replace(temp, path) : ReplaceFileAtomically(temp, path);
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
