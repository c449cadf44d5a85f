/*
 * Shows one reusable popup box with a line of text, driven by a single process-wide state.
 * ShowTooltip stores the text, font, padding and rectangle there, creates the window when there is
 * none, and moves or invalidates it when something differs. Painting happens later, in the window
 * procedure, which takes what it draws from that same state. Hiding keeps the window and the
 * stored values for the next show.
 */
#include "chrome/tooltip.h"

#include "win/gdi.h"

namespace {

constexpr wchar_t kTooltipClass[] = L"QuillfenTip";

TooltipState& State() {
    static TooltipState state;
    return state;
}

bool RegisterTooltipClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = TooltipWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kTooltipClass;
    // A class that exists already counts as success, because creating the window only needs the
    // name. After a real failure the flag stays false, so the next show tries again.
    registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

void PaintTooltip(HWND window, HDC dc) {
    const TooltipState& st = State();
    RECT rc;
    GetClientRect(window, &rc);
    HdcFillRect(dc, rc, kTooltipFill);
    {
        // Declared before its selection, so it is destroyed after it: GDI does not delete a pen
        // that is still selected into a DC.
        ScopedPen pen(CreatePen(PS_SOLID, 1, COLORREF(kTooltipOutline)));
        ScopedSelectObject selPen(dc, pen.Get());
        ScopedSelectObject selBrush(dc, GetStockObject(HOLLOW_BRUSH));
        Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
    }
    RECT textRect = {rc.left + st.padX, rc.top + st.padY, rc.right - st.padX, rc.bottom - st.padY};
    ScopedSelectObject selFont(dc, st.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, COLORREF(kTooltipText));
    DrawTextW(dc, st.text.c_str(), int(st.text.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}

}  // namespace

const TooltipState& CurrentTooltip() { return State(); }

LRESULT CALLBACK TooltipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // Reports the background as erased. PaintTooltip fills the whole client area itself,
            // and a separate erase would only flicker.
            return 1;
        case WM_NCHITTEST:
            // Clicks go to the window underneath, as if the box were not there.
            return HTTRANSPARENT;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            PaintTooltip(window, dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            PaintTooltip(window, HDC(wParam));
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void ShowTooltip(HWND owner, int x, int y, int width, int height, const std::wstring& text, HFONT font, int padX,
                 int padY) {
    TooltipState& st = State();
    if (!RegisterTooltipClass()) return;
    if (!st.window) {
        st.window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                                    kTooltipClass, L"", WS_POPUP, x, y, width, height, owner, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        st.visible = false;
        if (!st.window) return;
    }
    // Both comparisons must run before the assignments below, which overwrite the old values.
    const bool geometryChanged = x != st.x || y != st.y || width != st.width || height != st.height;
    const bool contentChanged = text != st.text || font != st.font || padX != st.padX || padY != st.padY;
    st.text = text;
    // Only the handle is stored and painting selects it later, so the font must live as long as
    // the tooltip can be painted.
    st.font = font;
    st.padX = padX;
    st.padY = padY;
    st.x = x;
    st.y = y;
    st.width = width;
    st.height = height;
    if (geometryChanged || !st.visible)
        SetWindowPos(st.window, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (geometryChanged || contentChanged || !st.visible) InvalidateRect(st.window, nullptr, FALSE);
    st.visible = true;
}

void HideTooltip() {
    TooltipState& st = State();
    if (st.window && st.visible) ShowWindow(st.window, SW_HIDE);
    st.visible = false;
}
