/*
 * Drives a real canvas child window by sending it input messages directly, then reads its pixels
 * back either from the canvas's own offscreen render or by copying the window's device context.
 * Hosts share one top-level parent, resized for each, while every host creates and destroys its
 * own canvas child. Constructing a host paints nothing, so a test that reads the window itself
 * must call UpdateWindow first.
 */
#include "canvas/tests/canvas_test_support_win.h"

#include <cstring>

namespace {

constexpr wchar_t kHostClass[] = L"QuillfenCanvasTestHost";

void RegisterHostClass() {
    // The function-local static registers the class once per process; registering the same name
    // again would fail.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kHostClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

// Narrowing to 16 bits keeps the sign of points left of or above the client area: -1 travels as
// 0xFFFF and reads back as -1.
LPARAM ClientPoint(int32_t x, int32_t y) { return MAKELPARAM(WORD(int16_t(x)), WORD(int16_t(y))); }

// One visible top-level window for the whole test program: under Wine without
// a window manager, destroying a mapped top-level window waits seconds for it
// to be withdrawn. Each test gets its own canvas child inside it.
HWND SharedParent(int32_t clientWidth, int32_t clientHeight) {
    RegisterHostClass();
    static HWND parent = CreateWindowExW(0, kHostClass, L"canvas test", WS_OVERLAPPEDWINDOW | WS_VISIBLE |
                                         WS_CLIPCHILDREN, 20, 20, 900, 700, nullptr, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    // The sizes asked for are client sizes. Adding the frame makes left and top negative, so the
    // outer size is the difference of the edges, not right and bottom alone.
    RECT rc{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&rc, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(parent, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
    return parent;
}

}  // namespace

void PumpMessages(int maxMessages) {
    MSG msg;
    // The limit ends the loop even if a window keeps producing messages, as one that never
    // validates its paint region does.
    for (int i = 0; i < maxMessages && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

CanvasHost::CanvasHost(int32_t clientWidth, int32_t clientHeight) {
    parent_ = SharedParent(clientWidth, clientHeight);
    if (parent_ && canvas.Create(parent_)) {
        MoveWindow(canvas.Window(), 0, 0, clientWidth, clientHeight, TRUE);
    }
    // No message pump here: a window paint creates a Direct2D device, which
    // costs seconds under Wine; tests that want one call UpdateWindow.
}

CanvasHost::~CanvasHost() {
    // The shared parent outlives the host, so the child must be destroyed here, while the canvas
    // member that handles its last messages still exists.
    if (canvas.Window()) DestroyWindow(canvas.Window());
    PumpMessages();
}

void CanvasHost::ResizeCanvas(int32_t width, int32_t height) {
    MoveWindow(canvas.Window(), 0, 0, width, height, TRUE);
}

void CanvasHost::Move(int32_t x, int32_t y, WPARAM keys) {
    // SendMessageW returns only after the window procedure has run, so tests can check the result
    // without pumping.
    SendMessageW(Canvas(), WM_MOUSEMOVE, keys, ClientPoint(x, y));
}
void CanvasHost::LeftDown(int32_t x, int32_t y) {
    SendMessageW(Canvas(), WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(x, y));
}
void CanvasHost::LeftUp(int32_t x, int32_t y) { SendMessageW(Canvas(), WM_LBUTTONUP, 0, ClientPoint(x, y)); }
void CanvasHost::MiddleDown(int32_t x, int32_t y) {
    SendMessageW(Canvas(), WM_MBUTTONDOWN, MK_MBUTTON, ClientPoint(x, y));
}
void CanvasHost::MiddleUp(int32_t x, int32_t y) { SendMessageW(Canvas(), WM_MBUTTONUP, 0, ClientPoint(x, y)); }

void CanvasHost::Wheel(int32_t clientX, int32_t clientY, int16_t delta) {
    POINT pt{clientX, clientY};
    // Wheel messages carry screen coordinates, unlike the other mouse messages. The delta sits in
    // the high word, where -120 becomes 0xFF88.
    ClientToScreen(Canvas(), &pt);
    SendMessageW(Canvas(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(delta)), ClientPoint(pt.x, pt.y));
}

void CanvasHost::Key(UINT message, WPARAM key) { SendMessageW(Canvas(), message, key, 0); }

bool CanvasHost::Capture(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    return canvas.RenderToPixels(pixels, width, height);
}

bool ReadWindowPixels(HWND hwnd, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    width = rc.right;
    height = rc.bottom;
    HDC windowDc = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(windowDc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, the order PixelAt indexes.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    const bool ok = BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) && bits;
    // GDI may batch the blit, so it is flushed before the bits are read directly.
    GdiFlush();
    if (ok) {
        const uint32_t* src = static_cast<const uint32_t*>(bits);
        pixels.assign(src, src + size_t(width) * size_t(height));
        // The top byte of a 32-bit GDI pixel is not colour; clearing it lets pixels compare equal
        // to 0x00RRGGBB values.
        for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
    }
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(hwnd, windowDc);
    return ok;
}

// Coordinates must lie inside the frame: at width 80, (3, 16) is index 1283, but x = 80 would read
// the next row's first pixel.
uint32_t PixelAt(const std::vector<uint32_t>& pixels, int32_t width, int32_t x, int32_t y) {
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

void SetImage(Document& doc, RgbaImage image) {
    // The source copy is taken before the move empties the image's pixels.
    doc.sourcePixels = image.pixels;
    doc.image = std::move(image);
    doc.history.Clear();
}
