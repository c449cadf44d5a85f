/*
 * Joins the panel's plain layout and mouse logic to the Win32 window. Client size and DPI go into
 * LayoutPanel; mouse messages go into the PanelMouse calls, whose results decide on repaint,
 * capture and tooltip. The tooltip and the label measuring share the panel's label font, which is
 * made on demand, so a new layout has to be followed by a refresh of any tooltip on show.
 */
#include "chrome/side_panel.h"

#include <windowsx.h>

#include "chrome/tooltip.h"
#include "i18n/string_table.h"

namespace {

// Beside the cursor as it is now, measured in the panel's label font; the
// box has no owner, as the main window paints off screen.
void ShowItemTooltip(SidePanel& panel, const char* key) {
    // The label font has to exist before the text is measured and before its raw handle goes to
    // ShowTooltip; the panel keeps ownership of it.
    EnsurePanelFonts(panel);
    const std::wstring text = StringTable::Lookup(key);
    SIZE extent = {};
    {
        ScopedWindowDc screen(nullptr);
        ScopedSelectObject selFont(screen.Get(), panel.labelFont.Get());
        GetTextExtentPoint32W(screen.Get(), text.c_str(), int(text.size()), &extent);
    }
    const int padX = panel.S(8);
    const int padY = panel.S(5);
    const int width = extent.cx + 2 * padX;
    const int height = extent.cy + 2 * padY;
    POINT cursor = {};
    GetCursorPos(&cursor);
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    // If the monitor under the cursor can't be queried, the primary monitor's work area bounds the
    // tooltip instead.
    if (!GetMonitorInfoW(monitor, &mi)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &mi.rcWork, 0);
    const PixelRect work = {mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
    const TooltipPlacement at = PlaceTooltip(cursor.x, cursor.y, width, height, work, panel.dpi);
    ShowTooltip(nullptr, at.x, at.y, width, height, text, panel.labelFont.Get(), padX, padY);
}

// The tooltip follows a change of the hover, or of the fonts it borrows.
void FollowHover(SidePanel& panel) {
    if (const char* key = panel.TooltipKey()) {
        ShowItemTooltip(panel, key);
    } else {
        HideTooltip();
    }
}

}  // namespace

void LayoutPanelFor(SidePanel& panel, HWND mainWindow) {
    RECT client = {};
    GetClientRect(mainWindow, &client);
    const UINT dpi = GetDpiForWindow(mainWindow);
    // GetDpiForWindow gives 0 for an invalid window; 96 then means unscaled layout.
    panel.LayoutPanel(client.right - client.left, client.bottom - client.top, dpi ? dpi : 96);
    // The layout made new fonts; a tooltip on show must not keep drawing with the old one.
    FollowHover(panel);
}

void Relayout(SidePanel& panel, HWND mainWindow, HWND canvasWindow) {
    if (!mainWindow) return;
    LayoutPanelFor(panel, mainWindow);
    if (canvasWindow) {
        const PixelRect& c = panel.canvasRect;
        MoveWindow(canvasWindow, c.x0, c.y0, RectWidth(c), RectHeight(c), TRUE);
    }
    // No background erase is asked for, since the window is painted off screen and an erase would
    // only flicker.
    InvalidateRect(mainWindow, nullptr, FALSE);
}

void EnsurePanelFonts(SidePanel& panel) {
    if (!panel.labelFont) panel.labelFont.Reset(CreateUiFont(UiFont::Label, panel.dpi));
    if (!panel.smallFont) panel.smallFont.Reset(CreateUiFont(UiFont::Small, panel.dpi));
}

HFONT SmallFontStep(SidePanel& panel, int step) {
    EnsurePanelFonts(panel);
    // Step 0 and steps outside the array get the small font, so the index below stays within 0 to
    // 2.
    if (step <= 0 || step > int(panel.smallerFonts.size())) return panel.smallFont.Get();
    ScopedFont& font = panel.smallerFonts[size_t(step - 1)];
    // Step 1 gives 11 - 1 = 10 units, step 3 gives 8. If creation fails, the small font stands in.
    if (!font) font.Reset(CreateUiFontOfHeight(11 - step, panel.dpi));
    return font ? font.Get() : panel.smallFont.Get();
}

void InstallLabelMeasure(SidePanel& panel) {
    // The lambda refers to the panel that stores it, which holds because SidePanel can't be copied
    // or moved.
    panel.measureLabel = [&panel](const std::wstring& text) {
        EnsurePanelFonts(panel);
        ScopedWindowDc screen(nullptr);
        if (!screen.Get() || text.empty()) return 0;
        ScopedSelectObject selFont(screen.Get(), panel.labelFont.Get());
        // As painted: DrawText shapes the text (joined Arabic, Indic clusters).
        RECT extent{0, 0, 0, 0};
        // DT_CALCRECT only fills in the rectangle and draws nothing; DT_NOPREFIX makes an
        // ampersand count as a visible character.
        DrawTextW(screen.Get(), text.c_str(), int(text.size()), &extent, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        return int(extent.right - extent.left);
    };
}

bool LeavePanel(SidePanel& panel) {
    const bool was = panel.PanelMouseLeave();
    if (was) HideTooltip();
    return was;
}

bool HandlePanelMouseMessage(SidePanel& panel, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             bool& mouseTracking, LRESULT& result) {
    // Read as signed values, because a captured drag can go left of or above the client area and
    // give negative coordinates. For the leave, cancel and cursor messages lParam holds no
    // position, and x and y go unused.
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    result = 0;
    switch (message) {
        case WM_MOUSEMOVE:
            if (!mouseTracking) {
                TRACKMOUSEEVENT tme = {};
                tme.cbSize = sizeof tme;
                tme.dwFlags = TME_LEAVE;
                tme.hwndTrack = window;
                tme.dwHoverTime = 0;
                // Leave tracking is used up by one WM_MOUSELEAVE, so the flag records whether a
                // request is pending. A failed request leaves it false and the next move tries
                // again.
                mouseTracking = TrackMouseEvent(&tme) != FALSE;
            }
            if (panel.PanelMouseMove(x, y)) {
                FollowHover(panel);
                InvalidateRect(window, nullptr, FALSE);
            }
            return true;
        case WM_LBUTTONDOWN:
            if (!panel.PanelMouseDown(x, y)) return false;
            // Drags keep the mouse so moves beyond the window still move the knob.
            if (panel.dragSliderId != 0) SetCapture(window);
            InvalidateRect(window, nullptr, FALSE);
            return true;
        case WM_LBUTTONUP:
            if (!panel.PanelMouseUp(x, y)) return false;
            // Only a slider drag took the capture, so it is released only if this window really
            // holds it.
            if (GetCapture() == window) ReleaseCapture();
            InvalidateRect(window, nullptr, FALSE);
            return true;
        case WM_MOUSELEAVE:
            mouseTracking = false;
            LeavePanel(panel);
            InvalidateRect(window, nullptr, FALSE);
            return true;
        case WM_CANCELMODE:
            panel.PanelCancelMode();
            if (GetCapture() == window) ReleaseCapture();
            return true;
        case WM_SETCURSOR:
            // wParam is the window under the cursor. A child passes this message to its parent
            // first, so without the comparison a hovered link could impose the hand on the canvas.
            if (HWND(wParam) == window && panel.WantsHandCursor()) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                result = TRUE;
                return true;
            }
            return false;
        default:
            return false;
    }
}
