/*
 * Turns the PNG embedded as a resource into cursor and icon handles. The bytes are decoded to
 * RGBA, scaled, then written into a 32-bit colour bitmap and a 1-bit mask from which Windows
 * builds the handle. A null or false from one step passes straight up the chain. The two accessors
 * at the end run the chain once each and keep the handle for the life of the process.
 */
#include "canvas/cursors.h"

#include <cstring>
#include <string>
#include <vector>

#include "canvas/hand_image.h"
#include "engine/image_io.h"
#include "win/gdi.h"

namespace {

constexpr int kHandResourceId = 2;

}  // namespace

bool LoadHandPicture(RgbaImage& picture) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(kHandResourceId), RT_RCDATA);
    if (!info) return false;
    const DWORD size = SizeofResource(module, info);
    HGLOBAL data = LoadResource(module, info);
    // Resource memory belongs to the module, so there is nothing to free on any return path.
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes || size == 0) return false;
    std::vector<uint8_t> sourcePixels;
    std::string error;
    return DecodeImageBytes(static_cast<const uint8_t*>(bytes), size, picture, sourcePixels, error);
}

HICON CreateHandImageFrom(const RgbaImage& picture, bool asCursor, int32_t size) {
    const RgbaImage image = ScaleHandPicture(picture, size);
    if (!IsValidImage(image)) return nullptr;

    void* colourBits = nullptr;
    void* maskBits = nullptr;
    ScopedBitmap colour(CreateTopDownDib(image.width, image.height, 32, &colourBits));
    ScopedBitmap mask(CreateTopDownDib(image.width, image.height, 1, &maskBits));
    if (!colour || !mask || !colourBits || !maskBits) return nullptr;

    // The plain memcpy relies on both byte vectors having the DIB's own row layout: 32-bit rows
    // need no padding, and mask rows are padded to whole 4-byte units.
    const std::vector<uint8_t> bgra = IconColourBytes(image);
    std::memcpy(colourBits, bgra.data(), bgra.size());
    const std::vector<uint8_t> bits = IconMaskBits(image);
    std::memcpy(maskBits, bits.data(), bits.size());
    // Completes batched GDI work before bitmaps written through raw memory are handed back to GDI.
    GdiFlush();

    ICONINFO iconInfo{};
    iconInfo.fIcon = asCursor ? FALSE : TRUE;
    iconInfo.xHotspot = asCursor ? DWORD(image.width / 2) : 0;
    iconInfo.yHotspot = asCursor ? DWORD(image.height / 2) : 0;
    iconInfo.hbmMask = mask.Get();
    iconInfo.hbmColor = colour.Get();
    // The icon keeps its own copies; both bitmaps go at scope exit.
    return CreateIconIndirect(&iconInfo);
}

HICON CreateHandImage(bool asCursor, int32_t size) {
    RgbaImage picture;
    if (!LoadHandPicture(picture)) return nullptr;
    return CreateHandImageFrom(picture, asCursor, size);
}

HCURSOR HandCursor() {
    // Function-local statics initialise once and thread-safely; a failure stays null.
    static const HCURSOR cursor = CreateHandImage(true, 32);
    return cursor;
}

HICON HandIcon() {
    static const HICON icon = CreateHandImage(false, 0);
    return icon;
}
