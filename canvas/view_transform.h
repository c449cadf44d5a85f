// How image coordinates map to the canvas's client pixels, and the rules that
// change the mapping (fit, actual size, zoom about a point with a clamp, pan).
// Plain values only, so the arithmetic is testable without a window.
#pragma once

#include <cstdint>

// client = image * zoom + offset; all in 32-bit floats.
struct ViewTransform {
    float zoom = 1.0f;     // client pixels per image pixel
    float offsetX = 0.0f;  // client position of the image's top-left corner
    float offsetY = 0.0f;
};

struct ViewPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Zoom steps (wheel, presets) stay inside these; a fit may go beyond them.
constexpr float kMinZoom = 0.05f;
constexpr float kMaxZoom = 32.0f;
constexpr float kWheelZoomStep = 1.1f;

// Whole image centred in a cw x ch client. False, and nothing changed, when the
// client or the image has no area.
bool FitView(ViewTransform& view, int32_t cw, int32_t ch, int32_t width, int32_t height);
// Zoom 1, image centred.
void ActualSizeView(ViewTransform& view, int32_t cw, int32_t ch, int32_t width, int32_t height);
// Multiplies the zoom by factor about the client point (px, py), clamped to
// [kMinZoom, kMaxZoom]; the image point under (px, py) stays put unless clamped.
void ZoomViewAt(ViewTransform& view, float px, float py, float factor);
// The factor that makes ZoomViewAt at the client centre land on percent / 100.
float ZoomToFactor(const ViewTransform& view, float percent);
// One wheel message is one step: in for a positive delta, out otherwise.
float WheelZoomFactor(int32_t wheelDelta);
// The offsets for a drag that started at startPointer with startOffset.
void PanView(ViewTransform& view, ViewPoint startPointer, ViewPoint startOffset, ViewPoint pointer);

ViewPoint ClientToImage(const ViewTransform& view, float clientX, float clientY);
ViewPoint ImageToClient(const ViewTransform& view, float imageX, float imageY);
