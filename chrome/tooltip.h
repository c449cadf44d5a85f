// The one custom tooltip ("QuillfenTip"): a pale box near the cursor that explains
// the Wand tool. Created on first show and reused; it never takes the focus and
// mouse input falls through it.
#pragma once

#include <string>

#include "chrome/side_panel.h"

#ifdef _WIN32
struct TooltipState {
    HWND window = nullptr;
    bool visible = false;
    std::wstring text;
    HFONT font = nullptr;  // borrowed from the panel
    int padX = 0;
    int padY = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The process's tooltip, for tests and the shell; main thread only.
const TooltipState& CurrentTooltip();

// Creates, moves, repaints and shows the tooltip as needed.
void ShowTooltip(HWND owner, int x, int y, int width, int height, const std::wstring& text, HFONT font, int padX,
                 int padY);
void HideTooltip();
LRESULT CALLBACK TooltipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#endif

// Where a box of the given size goes for a cursor at (cursorX, cursorY): right of and
// below the cursor, flipped left or up where it would leave the work area.
struct TooltipPlacement {
    int x = 0;
    int y = 0;
};
TooltipPlacement PlaceTooltip(int cursorX, int cursorY, int width, int height, const PixelRect& workArea, unsigned dpi);
