#include "engine/image_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/file_util.h"
#include "engine/image_formats.h"
#include "engine/parallel.h"
#include "engine/png_writer.h"
#include "engine/psd_decode.h"
#include "engine/stb_decode.h"

namespace {

constexpr size_t kReadChunk = 65536;

size_t WriteBytes(const SaveSteps& steps, const uint8_t* data, size_t size, FILE* file) {
    if (steps.write) return steps.write(data, size, file);
    return std::fwrite(data, 1, size, file);
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::string& error) {
    ReadOpen opened = ReadOpen::Failed;
    ScopedFile file = OpenRegularFileForReading(path, opened);
    if (!file) {
        error = opened == ReadOpen::NotRegular ? "Not a regular file" : "Cannot open file";
        return false;
    }
    // A size known in advance refuses a huge file unread and sizes the
    // buffer once.
    const int64_t size = OpenFileSize(file.get());
    if (size > kMaxImageFileBytes) {
        error = "File too large";
        return false;
    }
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
    if (std::ferror(file.get())) {
        error = "Cannot open file";
        return false;
    }
    bytes.resize(used);
    return true;
}

std::string DecodeFailure(ImageFormat format, const std::string& reason) {
    if (reason == "outofmem") return "Out of memory";
    // The JPEG loader's signature test runs before the TGA loader and leaves
    // its reason behind.
    if (reason.empty() || (format != ImageFormat::Jpeg && reason == "no SOI"))
        return std::string("Decode failed: corrupt ") + ImageFormatName(format) + " data";
    return "Decode failed: " + reason;
}

// Turns the stored image upright: EXIF orientations 2 to 8 are mirrored
// and rotated forms of 1. For 5 to 8 the sides swap. Rows, row pairs and
// bands of output rows go to the threads; each output pixel is written once.
void ApplyOrientation(RgbaImage& image, int orientation) {
    const int64_t w = image.width, h = image.height;
    uint8_t* p = image.pixels.data();
    if (orientation == 2 || orientation == 3) {  // mirror each row
        ParallelFor(h, 16, [&](int64_t y0, int64_t y1) {
            for (int64_t y = y0; y < y1; ++y) {
                uint8_t* row = p + y * w * 4;
                for (int64_t x = 0; x < w / 2; ++x) std::swap_ranges(row + x * 4, row + x * 4 + 4, row + (w - 1 - x) * 4);
            }
        });
    }
    if (orientation == 3 || orientation == 4) {  // mirror the order of the rows
        ParallelFor(h / 2, 16, [&](int64_t y0, int64_t y1) {
            for (int64_t y = y0; y < y1; ++y) std::swap_ranges(p + y * w * 4, p + (y + 1) * w * 4, p + (h - 1 - y) * w * 4);
        });
    }
    if (orientation < 5 || orientation > 8) return;
    // Output pixel (x, y) of the h-wide, w-high result is stored pixel (sx,
    // sy): sx follows y alone and sy x alone.
    //   5 transpose: (y, x); 6 a quarter clockwise: (y, h - 1 - x);
    //   7 transverse: (w - 1 - y, h - 1 - x); 8 a quarter anticlockwise: (w - 1 - y, x).
    const bool mirrorX = orientation == 7 || orientation == 8;
    const bool mirrorY = orientation == 6 || orientation == 7;
    std::vector<uint8_t> turned(image.pixels.size());
    uint8_t* out = turned.data();
    // A block of output rows reads a short run of every stored row, so both
    // sides stay in cache.
    constexpr int64_t kBlockRows = 32;
    ParallelFor(w, kBlockRows, [&](int64_t y0, int64_t y1) {
        for (int64_t yb = y0; yb < y1; yb += kBlockRows) {
            const int64_t ye = std::min(y1, yb + kBlockRows);
            for (int64_t x = 0; x < h; ++x) {
                const uint8_t* row = p + (mirrorY ? h - 1 - x : x) * w * 4;
                for (int64_t y = yb; y < ye; ++y)
                    std::memcpy(out + (y * h + x) * 4, row + (mirrorX ? w - 1 - y : y) * 4, 4);
            }
        }
    });
    image.pixels.swap(turned);
    std::swap(image.width, image.height);
}

bool DecodeChecked(const uint8_t* bytes, size_t length, RgbaImage& image, std::vector<uint8_t>* sourcePixels,
                   ColourDescription* colour, std::string& error) {
    if (length == 0 || bytes == nullptr) {
        error = "Empty file";
        return false;
    }
    if (length > size_t(kMaxImageFileBytes)) {
        error = "File too large";
        return false;
    }
    ImageFileFacts facts;
    ColourDescription description;
    if (!InspectImageFile(bytes, length, facts, colour ? &description : nullptr, error)) return false;
    StbDecodeResult decoded;
    if (facts.format == ImageFormat::Psd) {
        if (!DecodePsdComposite(bytes, length, decoded.width, decoded.height, decoded.pixels, error)) return false;
    } else if (!StbDecodeRgba(bytes, length, decoded) || decoded.ranOutOfInput) {
        // Bytes the file does not have make any result meaningless.
        error = decoded.ranOutOfInput ? kTruncatedFile : DecodeFailure(facts.format, decoded.reason);
        return false;
    }
    if (decoded.width != facts.width || decoded.height != facts.height) {
        error = "Decode failed: size differs from the header";
        return false;
    }
    // The decoder's buffer becomes the image's own; only the document keeps a copy.
    RgbaImage result{decoded.width, decoded.height, std::move(decoded.pixels)};
    if (facts.orientation != 1) ApplyOrientation(result, facts.orientation);
    std::vector<uint8_t> source;
    if (sourcePixels) source = result.pixels;
    image = std::move(result);
    if (sourcePixels) sourcePixels->swap(source);
    if (colour) *colour = std::move(description);
    return true;
}

bool LoadChecked(const std::wstring& path, RgbaImage& image, std::vector<uint8_t>* sourcePixels,
                 ColourDescription* colour, std::string& error) {
    try {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(path, bytes, error)) return false;
        return DecodeChecked(bytes.data(), bytes.size(), image, sourcePixels, colour, error);
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
}

bool DecodeCaught(const uint8_t* bytes, size_t length, RgbaImage& image, std::vector<uint8_t>* sourcePixels,
                  ColourDescription* colour, std::string& error) {
    try {
        return DecodeChecked(bytes, length, image, sourcePixels, colour, error);
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
}

}  // namespace

bool LoadImageFile(const std::wstring& path, RgbaImage& image, std::vector<uint8_t>& sourcePixels,
                   std::string& error, ColourDescription* colour) {
    return LoadChecked(path, image, &sourcePixels, colour, error);
}

bool LoadImageFile(const std::wstring& path, RgbaImage& image, std::string& error, ColourDescription* colour) {
    return LoadChecked(path, image, nullptr, colour, error);
}

bool DecodeImageBytes(const uint8_t* bytes, size_t length, RgbaImage& image, std::vector<uint8_t>& sourcePixels,
                      std::string& error, ColourDescription* colour) {
    return DecodeCaught(bytes, length, image, &sourcePixels, colour, error);
}

bool DecodeImageBytes(const uint8_t* bytes, size_t length, RgbaImage& image, std::string& error,
                      ColourDescription* colour) {
    return DecodeCaught(bytes, length, image, nullptr, colour, error);
}

namespace {

// The image, or its grey plane, in the sizes the writer checks.
bool SaveableImage(const RgbaImage& image, const SaveOptions& options) {
    return IsValidImage(image) && (!options.greyPlane || int64_t(options.greyPlane->size()) == PixelCount(image));
}

PngWriteOptions WriterOptions(const SaveOptions& options) {
    PngWriteOptions writer;
    writer.colour = options.greyPlane ? PngColour::kGrey : PngColour::kRgba;
    writer.description = options.description;
    writer.progress = options.progress;
    return writer;
}

const std::vector<uint8_t>& PixelsToWrite(const RgbaImage& image, const SaveOptions& options) {
    return options.greyPlane ? *options.greyPlane : image.pixels;
}

}  // namespace

bool EncodePng(const RgbaImage& image, std::vector<uint8_t>& png, std::string& error, const SaveOptions& options) {
    if (!SaveableImage(image, options)) {
        error = "No image to save";
        return false;
    }
    try {
        const std::vector<uint8_t>& pixels = PixelsToWrite(image, options);
        return EncodePngBytes(pixels.data(), pixels.size(), image.width, image.height, WriterOptions(options), png,
                              error);
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
}

bool SavePng(const std::wstring& path, const RgbaImage& image, std::string& error) {
    return SavePngWithSteps(path, image, error, SaveSteps{});
}

bool SavePng(const std::wstring& path, const RgbaImage& image, std::string& error, const SaveOptions& options) {
    return SavePngWithSteps(path, image, error, SaveSteps{}, options);
}

namespace {

bool SaveThroughTemporary(const std::wstring& path, const RgbaImage& image, std::string& error,
                          const SaveSteps& steps, const SaveOptions& options, std::wstring& temp) {
    if (!SaveableImage(image, options)) {
        error = "No image to save";
        return false;
    }
    // An existing file that cannot be opened for writing cannot become the
    // export either; saying so beats writing the whole file to fail the replace.
    if (path.empty() || ExistingFileRefusesWriting(path)) {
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
        const std::vector<uint8_t>& pixels = PixelsToWrite(image, options);
        if (!WritePng(pixels.data(), pixels.size(), image.width, image.height, WriterOptions(options), sink, message))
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

bool SavePngWithSteps(const std::wstring& path, const RgbaImage& image, std::string& error, const SaveSteps& steps,
                      const SaveOptions& options) {
    std::wstring temp;
    try {
        return SaveThroughTemporary(path, image, error, steps, options, temp);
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
