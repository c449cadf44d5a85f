// The shell's rules that are plain functions of plain values: where the data
// folder is, how large the window starts and how small it may get, the name
// the export proposes, and how the panel's values become a removal request.
// Portable, so their tests also run natively and under the sanitizers.
#pragma once

#include <cstdint>
#include <string>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "canvas/backdrop.h"
#include "chrome/side_panel.h"
#include "editing/brush_engine.h"
#include "editing/document.h"
#include "engine/export_options.h"
#include "engine/preview_worker.h"

// The platform's path buffer, in UTF-16 units with the terminating null.
inline constexpr size_t kPathBufferChars = 260;

// The folder part of a module path: cut before the last '\' or '/', "." without either.
std::wstring FolderOfPath(const std::wstring& path);
// What follows the last '\' or '/'; the whole path without either.
std::wstring FileNameOfPath(const std::wstring& path);
// The data folder: LOCALAPPDATA\Quillfen for a packaged installation with
// LOCALAPPDATA set and shorter than 260 characters, else the executable's folder.
std::wstring DataFolderFor(bool packaged, const std::wstring* localAppData, const std::wstring& executableFolder);

struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
// min(work, trunc(dpi / 96 * design)) per side, the factor in single precision.
WindowSize ScaledWindowSize(unsigned dpi, int workWidth, int workHeight, int designWidth, int designHeight);
// The first window: 1180 x 800 design units.
inline WindowSize InitialWindowSize(unsigned dpi, int workWidth, int workHeight) {
    return ScaledWindowSize(dpi, workWidth, workHeight, 1180, 800);
}
// The smallest the user may drag it to: 760 x 720 design units, room for
// the whole panel column.
inline WindowSize MinimumTrackSize(unsigned dpi, int workWidth, int workHeight) {
    return ScaledWindowSize(dpi, workWidth, workHeight, 760, 720);
}

// The name the save dialog proposes: DefaultExportName(filePath), or "output.png"
// when no file is open or that name would not fit the dialog's 260-character buffer.
// A mask export ends in "-mask.png" instead of "-nobg.png", so it never
// replaces the cut-out exported beside it.
std::wstring ProposedExportName(const std::wstring& filePath, bool maskOnly = false);
// The name proposed for a pasted image, which has no file: "pasted-nobg.png"
// (or "pasted-mask.png") in picturesFolder, or alone when the folder is
// unknown or the whole would not fit the dialog's buffer.
std::wstring PastedExportName(const std::wstring& picturesFolder, bool maskOnly);

// The view and export choices the settings file keeps in section settings
// (keys backdrop, backdropColor, exportTrim, exportPadding, exportBleed,
// exportMask). Each value read is checked on its own: a missing or bad one
// (unknown name, not "#RRGGBB", not 0 or 1, a padding out of range) gives its
// default, the others still count. The custom colour counts as chosen once
// backdropColor holds one; a custom backdrop without it is the checkerboard.
struct StoredSettings {
    Backdrop backdrop;
    ExportOptions exportOptions;
};
StoredSettings ParseStoredSettings(const std::function<std::wstring(const wchar_t* key)>& read);
// The key-value pairs that keep backdrop (kind, and the colour once chosen)
// or the export options, as written.
using SettingsValues = std::vector<std::pair<const wchar_t*, std::wstring>>;
SettingsValues BackdropSettingsValues(const Backdrop& backdrop);
SettingsValues ExportSettingsValues(const ExportOptions& options);

// The brush the canvas paints with: radius = Size, hardness = Hardness / 100.
BrushParams PanelBrush(const SidePanel& panel);
// Tolerance truncated into 0..255, the option flags, 3 colours for multi-colour.
RemovalParams CurrentRemovalParams(const SidePanel& panel);
// The whole request for the current panel values, with an empty image: the
// caller moves the pixels in.
RemovalRequest RequestSettings(const SidePanel& panel, uint64_t generation, bool apply, bool wand, int32_t x,
                               int32_t y);

// The image a removal request reads: the document's shared copy, made anew
// only when the pixels changed since the last one was made, so requests of an
// unedited document cost no copy. Throws std::bad_alloc when a new copy does
// not fit; the document is then as it was.
std::shared_ptr<const RgbaImage> RequestImage(Document& doc);
