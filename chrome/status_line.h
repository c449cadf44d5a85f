// The status line's text: image size, zoom, tool and brush size and undo memory,
// or a hint when no image is open. The zoom part is also the zoom menu's link.
#pragma once

#include <cstdint>
#include <string>

#include "chrome/tool_kind.h"
#include "engine/setting_ranges.h"

class SidePanel;

// What the line reports, gathered by the shell.
struct StatusInputs {
    bool hasImage = false;  // a valid document is open
    int width = 0;
    int height = 0;
    float zoom = 1;         // 1 = 100 %
    ToolKind tool = ToolKind::Erase;
    float sizeValue = float(kBrushSizeRange.defaultValue);
    int64_t historyBytes = 0;
    bool hasPreview = false;  // a preview mask is shown and not applied
    // A note from the shell before everything else ("Exporting ... 40%",
    // "Removal cancelled"); without an image it stands alone.
    std::wstring notice;
};

struct StatusLineText {
    std::wstring statusText;
    std::wstring zoomLinkText;  // empty when the line has no link
};

// A value as printf's "%.0f" shows it (halves to even), then suffix: "57", "80%".
std::wstring WholeNumberText(double value, const char* suffix = "");

StatusLineText BuildStatusText(const StatusInputs& in);

// Stores the texts in the panel; the caller invalidates the main window.
void SetStatusText(SidePanel& panel, const StatusInputs& in);

// Where the zoom link sits in the status text: the first occurrence of the link
// text, or npos when there is no link to show.
size_t FindZoomLink(const std::wstring& statusText, const std::wstring& zoomLinkText);
