/*
 * Computes the zoom and offsets that place an image in the client area and converts points in both
 * directions. No state is kept here: callers own the ViewTransform and pass it to each change.
 * Zooming and ClientToImage divide by the zoom, so it must not be zero.
 */
#include "canvas/view_transform.h"

#include <algorithm>

bool FitView(ViewTransform& view, int32_t cw, int32_t ch, int32_t width, int32_t height) {
    if (cw <= 0 || ch <= 0 || width <= 0 || height <= 0) return false;
    float zoom = std::min(float(ch) / float(height), float(cw) / float(width));
    // The negated comparison also catches NaN, which a plain zoom <= 0 would let through.
    if (!(zoom > 0.0f)) zoom = 1.0f;
    view.zoom = zoom;
    view.offsetX = (float(cw) - float(width) * zoom) * 0.5f;
    view.offsetY = (float(ch) - float(height) * zoom) * 0.5f;
    return true;
}

void ActualSizeView(ViewTransform& view, int32_t cw, int32_t ch, int32_t width, int32_t height) {
    view.zoom = 1.0f;
    view.offsetX = (float(cw) - float(width)) * 0.5f;
    view.offsetY = (float(ch) - float(height)) * 0.5f;
}

void ZoomViewAt(ViewTransform& view, float px, float py, float factor) {
    float z = view.zoom * factor;
    // NaN fails both range tests and so reaches the last branch.
    if (z < kMinZoom) {
        z = kMinZoom;
    } else if (z > kMaxZoom) {
        z = kMaxZoom;
    } else if (!(z == z)) {
        return;  // a NaN factor must not poison the view
    }
    // Both offsets need the old zoom, so view.zoom is assigned last.
    view.offsetX = px - (px - view.offsetX) / view.zoom * z;
    view.offsetY = py - (py - view.offsetY) / view.zoom * z;
    view.zoom = z;
}

float ZoomToFactor(const ViewTransform& view, float percent) { return percent / 100.0f / view.zoom; }

float WheelZoomFactor(int32_t wheelDelta) { return wheelDelta > 0 ? kWheelZoomStep : 1.0f / kWheelZoomStep; }

void PanView(ViewTransform& view, ViewPoint startPointer, ViewPoint startOffset, ViewPoint pointer) {
    view.offsetX = startOffset.x + (pointer.x - startPointer.x);
    view.offsetY = startOffset.y + (pointer.y - startPointer.y);
}

ViewPoint ClientToImage(const ViewTransform& view, float clientX, float clientY) {
    return {(clientX - view.offsetX) / view.zoom, (clientY - view.offsetY) / view.zoom};
}

ViewPoint ImageToClient(const ViewTransform& view, float imageX, float imageY) {
    return {imageX * view.zoom + view.offsetX, imageY * view.zoom + view.offsetY};
}
