/*
 * Moves pictures between RgbaImage and the Windows clipboard, leaving the byte formats to the
 * engine's encoders and decoders. A public read or write opens the clipboard through
 * ScopedClipboard, lets ReadOpenFormat or PutPayload work on it, and the destructor closes it on
 * return. Those two helpers do not open it themselves, so they must run inside that scope.
 * WriteClipboardImage encodes first, so a picture that cannot be encoded leaves the old content in
 * place.
 */
#include "win/clipboard.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/clipboard_image.h"

namespace {

constexpr char kCannotOpen[] = "Cannot open the clipboard";
constexpr char kCannotWrite[] = "Cannot write to the clipboard";

// Another program (a clipboard manager, a remote desktop client) often holds
// the clipboard for a moment: a few short retries cover that.
constexpr int kOpenAttempts = 10;
// Ten attempts have nine pauses between them, so a clipboard that stays busy holds the calling
// thread for about 9 x 15 = 135 ms before the call fails.
constexpr DWORD kOpenRetryMs = 15;

class ScopedClipboard {
public:
    explicit ScopedClipboard(HWND owner) {
        for (int attempt = 0; attempt < kOpenAttempts && !open_; ++attempt) {
            if (attempt > 0) Sleep(kOpenRetryMs);
            open_ = OpenClipboard(owner) != FALSE;
        }
    }
    ~ScopedClipboard() {
        if (open_) CloseClipboard();
    }
    ScopedClipboard(const ScopedClipboard&) = delete;
    ScopedClipboard& operator=(const ScopedClipboard&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_ = false;
};

// Locks a clipboard handle for reading and unlocks it at scope exit.
class ScopedGlobalLock {
public:
    explicit ScopedGlobalLock(HGLOBAL memory) : memory_(memory), data_(memory ? GlobalLock(memory) : nullptr) {}
    ~ScopedGlobalLock() {
        if (data_) GlobalUnlock(memory_);
    }
    ScopedGlobalLock(const ScopedGlobalLock&) = delete;
    ScopedGlobalLock& operator=(const ScopedGlobalLock&) = delete;
    const uint8_t* Data() const { return static_cast<const uint8_t*>(data_); }

private:
    HGLOBAL memory_;
    void* data_;
};

UINT FormatId(ClipboardImageFormat format) {
    switch (format) {
    case ClipboardImageFormat::Png: return PngClipboardFormat();
    case ClipboardImageFormat::DibV5: return CF_DIBV5;
    default: return CF_DIB;
    }
}

// With the clipboard open: decodes one format if it is there.
bool ReadOpenFormat(ClipboardImageFormat format, RgbaImage& image, std::string& error) {
    const UINT id = FormatId(format);
    // The id is 0 when "PNG" could not be registered. A format that is offered but whose data
    // cannot be fetched is reported like one that is absent.
    HANDLE data = id != 0 && IsClipboardFormatAvailable(id) ? GetClipboardData(id) : nullptr;
    if (!data) {
        error = kClipboardHoldsNoImage;
        return false;
    }
    // The handle still belongs to the clipboard, so it is locked and unlocked here but not freed,
    // and decoding has to end before the caller closes the clipboard.
    ScopedGlobalLock lock(static_cast<HGLOBAL>(data));
    // GlobalSize can round up; the decoders check every size against it and
    // the payload's own sizes, so extra bytes at the end do no harm.
    const size_t size = lock.Data() ? GlobalSize(static_cast<HGLOBAL>(data)) : 0;
    if (format == ClipboardImageFormat::Png) return DecodeClipboardPng(lock.Data(), size, image, error);
    return DecodeClipboardDib(lock.Data(), size, image, error);
}

// With the clipboard open and emptied: hands one payload over. The clipboard
// owns the memory once SetClipboardData succeeds; until then it is ours.
bool PutPayload(UINT format, const std::vector<uint8_t>& bytes, std::string& error) {
    // SetClipboardData needs movable global memory, which has an address to copy to only while it
    // is locked.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory) {
        error = "Out of memory";
        return false;
    }
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        error = "Out of memory";
        return false;
    }
    std::memcpy(target, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    if (!SetClipboardData(format, memory)) {
        GlobalFree(memory);
        error = kCannotWrite;
        return false;
    }
    return true;
}

}  // namespace

UINT PngClipboardFormat() {
    // Programs that register the same name get the same id, which is what lets them share the
    // format. The static keeps the first result, so registration runs once per process.
    static const UINT id = RegisterClipboardFormatW(L"PNG");
    return id;
}

bool ClipboardHoldsImage() {
    const UINT png = PngClipboardFormat();
    return (png != 0 && IsClipboardFormatAvailable(png)) || IsClipboardFormatAvailable(CF_DIBV5) ||
           IsClipboardFormatAvailable(CF_DIB);
}

bool ReadClipboardImage(HWND owner, RgbaImage& image, std::string& error, ClipboardImageFormat* readFrom) {
    ScopedClipboard clipboard(owner);
    if (!clipboard) {
        error = kCannotOpen;
        return false;
    }
    // Keeps the first decode error and skips formats that are merely absent. A broken "PNG" with
    // no DIB beside it gives the PNG decoder's message; with a good CF_DIBV5 beside it the read
    // succeeds and error is left alone.
    std::string firstFailure;
    for (ClipboardImageFormat format : {ClipboardImageFormat::Png, ClipboardImageFormat::DibV5, ClipboardImageFormat::Dib}) {
        std::string message;
        if (ReadOpenFormat(format, image, message)) {
            if (readFrom) *readFrom = format;
            return true;
        }
        if (firstFailure.empty() && message != kClipboardHoldsNoImage) firstFailure = message;
    }
    error = firstFailure.empty() ? std::string(kClipboardHoldsNoImage) : firstFailure;
    return false;
}

bool ReadClipboardImageAs(HWND owner, ClipboardImageFormat format, RgbaImage& image, std::string& error) {
    ScopedClipboard clipboard(owner);
    if (!clipboard) {
        error = kCannotOpen;
        return false;
    }
    return ReadOpenFormat(format, image, error);
}

bool WriteClipboardImage(HWND owner, const RgbaImage& image, std::string& error) {
    std::vector<uint8_t> png, dib;
    try {
        if (!EncodeClipboardPng(image, png, error)) return false;
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
    if (!EncodeClipboardDib(image, dib, error)) return false;
    // Checked before EmptyClipboard, so a failed registration does not cost the old content.
    const UINT pngFormat = PngClipboardFormat();
    if (pngFormat == 0) {
        error = kCannotWrite;
        return false;
    }
    ScopedClipboard clipboard(owner);
    if (!clipboard) {
        error = kCannotOpen;
        return false;
    }
    // Emptying also makes owner the clipboard's owner. From here the old content is gone, and a
    // later failure does not bring it back.
    if (!EmptyClipboard()) {
        error = kCannotWrite;
        return false;
    }
    // If the PNG cannot be placed, CF_DIBV5 is not tried; if only CF_DIBV5 fails, the PNG stays on
    // the clipboard although the result is false.
    return PutPayload(pngFormat, png, error) && PutPayload(CF_DIBV5, dib, error);
}

bool WriteClipboardPayload(HWND owner, UINT format, const std::vector<uint8_t>& bytes, std::string& error) {
    ScopedClipboard clipboard(owner);
    if (!clipboard) {
        error = kCannotOpen;
        return false;
    }
    if (!EmptyClipboard()) {
        error = kCannotWrite;
        return false;
    }
    return PutPayload(format, bytes, error);
}
