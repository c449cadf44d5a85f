// Any bytes as a clipboard bitmap (CF_DIB / CF_DIBV5): a failure must carry
// one of the reader's messages; what decodes is written as a CF_DIBV5 and must
// read back to the very same pixels.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/clipboard_image.h"
#include "engine/image_formats.h"

namespace {

bool KnownFailure(const std::string& error) {
    for (const char* exact : {kTruncatedFile, kImageLimitExceeded, "Cannot read image info: corrupt bitmap header",
                              "Out of memory"}) {
        if (error == exact) return true;
    }
    const std::string prefix = std::string(kUnsupportedFormat) + ": ";
    return error.size() > prefix.size() && error.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RgbaImage image;
    std::string error;
    if (!DecodeClipboardDib(data, size, image, error)) {
        if (!KnownFailure(error) || image.width != 0) std::abort();
        return 0;
    }
    if (!IsValidImage(image)) std::abort();
    std::vector<uint8_t> dib;
    if (!EncodeClipboardDib(image, dib, error)) std::abort();
    RgbaImage again;
    if (!DecodeClipboardDib(dib.data(), dib.size(), again, error)) std::abort();
    if (again.width != image.width || again.height != image.height || again.pixels != image.pixels) std::abort();
    return 0;
}
