// Opens the real application menu, zoom menu or About window over a plain
// window at the top-left of the screen, so a screenshot shows what the user
// sees: menu_snapshot app|dark|zoom|about [PROGRAMDIR]. PROGRAMDIR holds the
// lang folder whose translations the Language submenu lists. The menus stay
// open until a key or click dismisses them.
#include <windows.h>

#include <string>

#include "chrome/about_dialog.h"
#include "chrome/menus.h"
#include "i18n/language_files.h"

namespace {

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MEASUREITEM:
            if (MeasureMenuItem(window, *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
            break;
        case WM_DRAWITEM:
            if (DrawMenuItem(window, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
            break;
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const std::wstring what = argc > 1 ? argv[1] : L"app";
    if (argc > 2) InitLocalization(argv[2], L"");

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    windowClass.lpszClassName = L"QuillfenMenuSnapshot";
    RegisterClassExW(&windowClass);
    HWND host = CreateWindowExW(0, windowClass.lpszClassName, L"Quillfen menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                0, 900, 620, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!host) return 1;
    UpdateWindow(host);
    SetForegroundWindow(host);

    if (what == L"about") {
        ShowAboutDialog(host);
        return 0;
    }
    if (what == L"zoom") {
        SetCursorPos(420, 560);  // where the status line's zoom link would be
        ShowZoomMenu(host, 1.0f);
        return 0;
    }
    AppMenuInput input;
    input.darkTheme = what == L"dark";
    input.languages = ListLanguages();
    input.currentLanguage = input.languages.size() > 5 ? input.languages[5].code : L"en";
    if (what != L"dark") {
        input.recentFiles = {L"C:\\Users\\me\\Pictures\\mug on blue.png", L"D:\\shop\\logo-final.jpg",
                             L"C:\\\x5199\x771F\\\x732B.png"};
    }
    // Below the toolbar's menu button, at the host's right end, as the program anchors it.
    RECT client{};
    GetClientRect(host, &client);
    POINT corner{client.right - 8, 36};
    ClientToScreen(host, &corner);
    ShowAppMenu(host, input, corner.x, corner.y);
    return 0;
}
