// Copy and paste of pictures through the Windows clipboard. What is read and
// written are the formats other programs exchange pictures in: the registered
// "PNG" format (PNG file bytes, alpha kept by every program that offers it),
// CF_DIBV5 and CF_DIB; the bytes are made and checked by
// engine/clipboard_image.h. Failures are a false result plus a short English
// message, like the engine's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/image.h"

// The message of a read that finds no picture on the clipboard (empty, or
// text only); the window shows its own translated text for it.
inline constexpr char kClipboardHoldsNoImage[] = "The clipboard holds no image";

enum class ClipboardImageFormat { Png, DibV5, Dib };

// The id of the registered "PNG" clipboard format (0 if it cannot be registered).
UINT PngClipboardFormat();

// Whether one of the three formats is on the clipboard, without opening it
// (to enable a Paste command).
bool ClipboardHoldsImage();

// Reads the best picture on the clipboard: "PNG", then CF_DIBV5, then CF_DIB
// (a format that fails to decode gives way to the next). readFrom, when given,
// receives the format that was read. On failure image keeps its value and
// error is kClipboardHoldsNoImage, "Cannot open the clipboard" (another
// program keeps it open), or the decoder's message for the first format tried.
bool ReadClipboardImage(HWND owner, RgbaImage& image, std::string& error, ClipboardImageFormat* readFrom = nullptr);

// Reads one format only; kClipboardHoldsNoImage when it is not there.
bool ReadClipboardImageAs(HWND owner, ClipboardImageFormat format, RgbaImage& image, std::string& error);

// Replaces the clipboard's content with the image as "PNG" and as CF_DIBV5
// (Windows derives CF_DIB and CF_BITMAP from it for older programs). Both are
// encoded before the clipboard is opened, so it is held only for the copy.
// owner must be a window: a clipboard emptied without an owner takes no data.
// Messages: "No image to copy", "Out of memory", "Cannot open the clipboard",
// "Cannot write to the clipboard", and the PNG encoder's.
bool WriteClipboardImage(HWND owner, const RgbaImage& image, std::string& error);

// Replaces the clipboard's content with one payload in one format, as any
// other program would put it there (the tests' plain CF_DIB, a broken PNG).
// Messages: "Out of memory", "Cannot open the clipboard", "Cannot write to the
// clipboard".
bool WriteClipboardPayload(HWND owner, UINT format, const std::vector<uint8_t>& bytes, std::string& error);
