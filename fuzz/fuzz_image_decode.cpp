// Any bytes through the loader the window and the command-line tool use;
// what decodes goes through automatic removal, is encoded as PNG and must
// decode again to the very same pixels. A failure must carry one of the
// loader's messages.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/auto_removal.h"
#include "engine/feathering.h"
#include "engine/image_formats.h"
#include "engine/image_io.h"

namespace {

bool KnownFailure(const std::string& error) {
    for (const char* exact : {"Empty file", "File too large", "Unsupported image format",
                              "Image dimensions exceed supported limit", "Out of memory"}) {
        if (error == exact) return true;
    }
    for (const std::string prefix : {"Decode failed: ", "Cannot read image info: ", "Unsupported image format: "}) {
        if (error.size() > prefix.size() && error.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A small valid file can describe a huge image (a GIF canvas around a
    // one-pixel frame, a PNG of one colour): decoding it is slow, not wrong.
    // Past 16 MP only the checks before decoding run.
    ImageFileFacts facts;
    std::string inspectError;
    if (InspectImageFile(data, size, facts, nullptr, inspectError) && int64_t(facts.width) * facts.height > (16 << 20))
        return 0;
    RgbaImage image;
    std::string error;
    ColourDescription colour;
    if (!DecodeImageBytes(data, size, image, error, &colour)) {
        if (!KnownFailure(error)) std::abort();
        return 0;
    }
    if (!IsValidImage(image) || !error.empty()) std::abort();
    // The removal and the PNG round trip run on images of fuzzing size (up
    // to 1 MP; the stb encoder under the sanitizers takes seconds beyond);
    // the removal's options come from the input.
    if (PixelCount(image) > (int64_t(1) << 20)) return 0;
    RemovalParams params;
    const uint8_t knob = data[size / 2];
    params.tolerance = data[size - 1];
    params.perceptual = knob & 1;
    params.gradientAdapt = knob & 2;
    params.cleanup = knob & 4;
    params.colorCount = knob & 8 ? 3 : 1;
    params.autoTolerance = knob & 16;
    const HardMask hard = ComputeAutoMask(image, params);
    const int32_t radius = (knob >> 5) % 4;
    SoftMask soft = knob & 128 ? GuidedRefine(hard, image, radius + 1, 0.001f)
                               : FeatherMask(hard, image.width, image.height, radius);
    ApplyRemovalMask(image, soft);
    std::vector<uint8_t> png;
    if (!EncodePng(image, png, error)) std::abort();
    RgbaImage again;
    if (!DecodeImageBytes(png.data(), png.size(), again, error)) std::abort();
    if (again.width != image.width || again.height != image.height || again.pixels != image.pixels) std::abort();
    return 0;
}
