// The hand cursor (Hand tool over the canvas) and the hand icon (the panel's
// Hand button), both made once from the embedded 64 x 64 PNG (RCDATA 2).
// Every failure is silent and gives null; callers fall back to system images.
#pragma once

#include <windows.h>

#include "engine/image.h"

// The embedded picture decoded to RGBA; false when the resource is missing or unreadable.
bool LoadHandPicture(RgbaImage& picture);
// An icon or cursor from a picture at size x size (size <= 0: natural size).
// A cursor's hot spot is its centre, an icon's (0, 0).
HICON CreateHandImageFrom(const RgbaImage& picture, bool asCursor, int32_t size);
// The same from the embedded picture.
HICON CreateHandImage(bool asCursor, int32_t size);

// 32 x 32 with hot spot (16, 16), made on first use and kept; null if that failed.
HCURSOR HandCursor();
// At the picture's natural size, made on first use and kept; null if that failed.
HICON HandIcon();
