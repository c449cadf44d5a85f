// A host window with a canvas child for the in-process window tests, and
// helpers that drive it with real messages and read back what it shows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "canvas/canvas_view.h"
#include "test_support/test_images.h"

// A visible top-level window whose client area the canvas fills exactly.
class CanvasHost {
public:
    CanvasHost(int32_t clientWidth, int32_t clientHeight);
    ~CanvasHost();
    CanvasHost(const CanvasHost&) = delete;
    CanvasHost& operator=(const CanvasHost&) = delete;

    HWND Parent() const { return parent_; }
    HWND Canvas() const { return canvas.Window(); }
    // Resizes the canvas child (WM_SIZE reaches it).
    void ResizeCanvas(int32_t width, int32_t height);

    // Real mouse messages at client positions.
    void Move(int32_t x, int32_t y, WPARAM keys = 0);
    void LeftDown(int32_t x, int32_t y);
    void LeftUp(int32_t x, int32_t y);
    void MiddleDown(int32_t x, int32_t y);
    void MiddleUp(int32_t x, int32_t y);
    void Wheel(int32_t clientX, int32_t clientY, int16_t delta);
    void Key(UINT message, WPARAM key);

    // One frame of the canvas's client area as 0x00RRGGBB values (an offscreen
    // render of the same frame: Wine's GDI cannot read back a Direct2D window).
    bool Capture(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

    CanvasView canvas;

private:
    HWND parent_ = nullptr;
};

// Runs queued messages, at most maxMessages of them, without waiting.
void PumpMessages(int maxMessages = 1000);

// What the window's DC holds now, as 0x00RRGGBB values.
bool ReadWindowPixels(HWND hwnd, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
uint32_t PixelAt(const std::vector<uint32_t>& pixels, int32_t width, int32_t x, int32_t y);
void SetImage(Document& doc, RgbaImage image);
