// Replacing, emptying, resetting and writing the one open image: the Open
// dialog and every other way in (drop, command line, recent list), Close with
// its question, Revert as one undoable step, and Export to PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"

// "Images" (*.png;*.jpg;*.jpeg;*.bmp;*.tga;*.psd) then "All files" (*.*), translated names.
std::wstring OpenDialogFilter();
// "PNG image" (*.png), the save dialog's only filter.
std::wstring ExportDialogFilter();

// An image decoded from a file (or, later, from the clipboard), ready to
// become the document.
struct DecodedImage {
    RgbaImage image;
    std::vector<uint8_t> sourcePixels;
    ColourDescription colour;
    // The canvas's display copy of image, when it was built with the decode
    // (off the UI thread); empty otherwise, and the canvas builds it.
    std::vector<uint8_t> displayPixels;
};

void ShowOpenDialog(AppState& app);
// Asks first when the open image has unexported edits; then loads path. On
// failure tells the user and leaves the document, its history, its preview
// and the recent list exactly as they were.
void OpenImageFile(AppState& app, const std::wstring& path);
// The document becomes decoded: a new history, no preview, nothing in flight
// for the previous image, no unexported edits; path (empty for an image
// without a file) joins the recent list. Asks nothing.
void ReplaceDocument(AppState& app, DecodedImage&& decoded, const std::wstring& path);
// Opens entry index of the recent list; a vanished file is reported and kept.
void OpenRecentFile(AppState& app, size_t index);
// Empties the document; asks first when it holds unexported edits.
void CloseDocument(AppState& app);
// Back to the pixels as loaded, as one undo step; asks first when the edits
// were not exported.
void RevertDocument(AppState& app);
// Save dialog, then the previewed transparency committed, fringes cleaned on a
// copy when asked, the export options applied (trim, bleed, or the alpha alone
// as a grey PNG) exactly as the command-line tool applies them, and the PNG
// written without harming an existing file on failure.
void ExportPng(AppState& app);
// Ctrl+V: the clipboard's picture ("PNG", CF_DIBV5 or CF_DIB) becomes a new
// document without a file, after the question about unexported edits. No
// picture there: the status line says so. A failure is reported and leaves
// the document as it was.
void PasteImage(AppState& app);
// Ctrl+C: the pixels Export would write, onto the clipboard as "PNG" and
// CF_DIBV5 with straight alpha: the document's image with every applied edit
// (a preview not yet applied is left out and stays a preview), colour fringes
// cleaned and trimmed or bled as the export options say; with Mask only, the
// mask as an opaque grey picture. The document does not change.
void CopyResult(AppState& app);
