// Move-only owners for GDI objects and device contexts, and thin helpers for
// the GDI calls the chrome and the canvas repeat, so painting code reads like
// the drawing it describes. Shared by everything that draws with GDI.
#pragma once

#include <windows.h>

#include <utility>

// Owns one HGDIOBJ-derived handle (pen, brush, font, bitmap, region).
template <typename T>
class ScopedGdiObj {
public:
    ScopedGdiObj() = default;
    explicit ScopedGdiObj(T h) : handle_(h) {}
    ~ScopedGdiObj() { Reset(); }
    ScopedGdiObj(const ScopedGdiObj&) = delete;
    ScopedGdiObj& operator=(const ScopedGdiObj&) = delete;
    ScopedGdiObj(ScopedGdiObj&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    ScopedGdiObj& operator=(ScopedGdiObj&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, nullptr);
        }
        return *this;
    }
    void Reset(T h = nullptr) {
        if (handle_) DeleteObject(handle_);
        handle_ = h;
    }
    T Get() const { return handle_; }
    T Release() { return std::exchange(handle_, nullptr); }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    T handle_ = nullptr;
};

using ScopedPen = ScopedGdiObj<HPEN>;
using ScopedBrush = ScopedGdiObj<HBRUSH>;
using ScopedFont = ScopedGdiObj<HFONT>;
using ScopedBitmap = ScopedGdiObj<HBITMAP>;
using ScopedRegion = ScopedGdiObj<HRGN>;

// Selects an object into a DC and puts the previous one back at scope exit.
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HGDIOBJ obj) : dc_(dc), previous_(obj ? SelectObject(dc, obj) : nullptr) {}
    ~ScopedSelectObject() {
        if (previous_) SelectObject(dc_, previous_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A memory DC deleted at scope exit.
class ScopedMemoryDc {
public:
    explicit ScopedMemoryDc(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    ~ScopedMemoryDc() {
        if (dc_) DeleteDC(dc_);
    }
    ScopedMemoryDc(const ScopedMemoryDc&) = delete;
    ScopedMemoryDc& operator=(const ScopedMemoryDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// A window DC from GetDC, released at scope exit.
class ScopedWindowDc {
public:
    explicit ScopedWindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~ScopedWindowDc() {
        if (dc_) ReleaseDC(hwnd_, dc_);
    }
    ScopedWindowDc(const ScopedWindowDc&) = delete;
    ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

inline void HdcFillRect(HDC dc, const RECT& rc, COLORREF color) {
    ScopedBrush brush(CreateSolidBrush(color));
    FillRect(dc, &rc, brush.Get());
}

// A top-down DIB section without row padding beyond the format's own: 32 bits
// per pixel (B, G, R, x) or 1 bit with a black and white palette (icon masks).
// bits receives its memory; null on failure.
inline HBITMAP CreateTopDownDib(int width, int height, WORD bitCount, void** bits) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = bitCount;
    info.header.biCompression = BI_RGB;
    info.colours[1] = RGBQUAD{255, 255, 255, 0};
    return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, bits, nullptr, 0);
}
