#include "engine/image_document.h"

bool IsValidImage(const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    uint64_t bytes = uint64_t(image.width) * uint64_t(image.height) * 4u;
    return image.pixels.size() == bytes;
}

int64_t PixelCount(const RgbaImage& image) {
    return IsValidImage(image) ? int64_t(image.width) * image.height : 0;
}
