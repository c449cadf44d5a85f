#include "chrome/side_panel.h"

#include <windowsx.h>

void Relayout(SidePanel& panel, HWND mainWindow, HWND canvasWindow) {
    if (!mainWindow) return;
    RECT client = {};
    GetClientRect(mainWindow, &client);
    const UINT dpi = GetDpiForWindow(mainWindow);
    panel.LayoutPanel(client.right - client.left, client.bottom - client.top, dpi ? dpi : 96);
    if (canvasWindow) {
        const PixelRect& c = panel.canvasRect;
        MoveWindow(canvasWindow, c.x0, c.y0, RectWidth(c), RectHeight(c), TRUE);
    }
    InvalidateRect(mainWindow, nullptr, FALSE);
}

bool HandlePanelMouseMessage(SidePanel& panel, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             bool& mouseTracking, LRESULT& result) {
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
                mouseTracking = TrackMouseEvent(&tme) != FALSE;
            }
            if (panel.PanelMouseMove(x, y)) InvalidateRect(window, nullptr, FALSE);
            return true;
        case WM_LBUTTONDOWN:
            if (!panel.PanelMouseDown(x, y)) return false;
            // Drags keep the mouse so moves beyond the window still move the knob.
            if (panel.dragSliderId != 0) SetCapture(window);
            InvalidateRect(window, nullptr, FALSE);
            return true;
        case WM_LBUTTONUP:
            if (!panel.PanelMouseUp(x, y)) return false;
            if (GetCapture() == window) ReleaseCapture();
            InvalidateRect(window, nullptr, FALSE);
            return true;
        case WM_MOUSELEAVE:
            mouseTracking = false;
            panel.PanelMouseLeave();
            InvalidateRect(window, nullptr, FALSE);
            return true;
        case WM_CANCELMODE:
            panel.PanelCancelMode();
            if (GetCapture() == window) ReleaseCapture();
            return true;
        case WM_SETCURSOR:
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
