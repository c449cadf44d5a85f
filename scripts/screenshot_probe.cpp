// Helper of scripts/screenshot-languages, built by it with the cross compiler and
// run in the same Wine prefix (and so with the same fonts) as Quillfen.exe.
// Several copies of the program may run at once, each from its own folder, so
// the main window is the one whose process was started from the program file
// named on the command line. Optionally moves that window (outer top-left
// corner) to X,Y, then prints in screen coordinates its outer and client
// rectangles, its DPI and where the script points: the theme button, a bare
// spot of the toolbar (to park the pointer where it lights nothing up), a
// toolbar pixel whose colour tells the theme, and a pixel of the Auto Remove
// button, which turns to the accent colour once an image is open.
//
// Then, for every text the chrome draws in a rectangle of its own, one line
// "text NAME ROOM_W INK_W ROOM_H INK_H LEFT RIGHT TOP BOTTOM" in pixels: the
// room the painting gives the text, the size of the text's ink as painted in
// the chrome's font, and the room to spare on each side, negative where the
// screen cuts the text off. The language is the one saved in the Quillfen.ini
// beside the program.
//
// Usage: screenshot_probe PROGRAM.exe [X Y]    exit status 1: no such window yet
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "chrome/panel_paint.h"
#include "chrome/side_panel.h"
#include "chrome/theme.h"
#include "i18n/language_files.h"
#include "i18n/string_table.h"
#include "win/gdi.h"

namespace {

struct Search {
    const wchar_t* program;
    HWND found;
};

bool StartedFrom(HWND window, const wchar_t* program) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return false;
    wchar_t path[MAX_PATH * 2] = {};
    DWORD length = DWORD(sizeof path / sizeof path[0]);
    const bool ok = QueryFullProcessImageNameW(process, 0, path, &length) != FALSE;
    CloseHandle(process);
    return ok && CompareStringOrdinal(path, -1, program, -1, TRUE) == CSTR_EQUAL;
}

BOOL CALLBACK VisitWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (std::wcscmp(className, L"QuillfenMain") != 0 || !IsWindowVisible(window)) return TRUE;
    if (!StartedFrom(window, search->program)) return TRUE;
    search->found = window;
    return FALSE;
}

// Paints one text as the chrome does (single line, vertically centred, no
// prefix, the chrome's alignment) but without clipping, into a white bitmap with
// room to spare around the text's rectangle, and finds its ink: what of it
// falls outside the rectangle is what the screen cuts off. Shaping (Arabic
// joining, Indic reordering) is the painting's own, so the widths are those
// on screen.
class InkMeasure {
public:
    // twoLines: wrapped at spaces and centred in the room, as a long tool label is painted.
    void Print(const char* name, const std::wstring& text, HFONT font, int roomWidth, int roomHeight, UINT align,
               bool twoLines = false) {
        if (text.empty()) return;
        ScopedSelectObject selectFont(dc_.Get(), font);
        RECT extent{0, 0, 0, 0};
        DrawTextW(dc_.Get(), text.c_str(), int(text.size()), &extent, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        const int pad = std::max<int>(extent.right - extent.left, roomHeight) + 32;
        const int width = roomWidth + 2 * pad;
        const int height = roomHeight + 2 * pad;
        void* bits = nullptr;
        ScopedBitmap bitmap(CreateTopDownDib(width, height, 32, &bits));
        if (!bitmap) return;
        ScopedSelectObject selectBitmap(dc_.Get(), bitmap.Get());
        HdcFillRect(dc_.Get(), RECT{0, 0, width, height}, RGB(255, 255, 255));
        SetBkMode(dc_.Get(), TRANSPARENT);
        SetTextColor(dc_.Get(), RGB(0, 0, 0));
        RECT room{pad, pad, pad + roomWidth, pad + roomHeight};
        if (twoLines) {
            DrawFittedLabel(dc_.Get(), text, room, LabelFit{font, true}, 0, align);
        } else {
            DrawTextW(dc_.Get(), text.c_str(), int(text.size()), &room,
                      align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        }
        GdiFlush();
        // Ink: a pixel clearly darker than the paper (faint smoothing left out).
        const auto* pixels = static_cast<const uint8_t*>(bits);
        int left = width, right = -1, top = height, bottom = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* px = pixels + (size_t(y) * width + x) * 4;
                if (std::min({px[0], px[1], px[2]}) >= 160) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) return;
        // Spare room on each side; negative where ink is cut off.
        std::printf("text %s %d %d %d %d %d %d %d %d\n", name, roomWidth, right + 1 - left, roomHeight,
                    bottom + 1 - top, left - pad, pad + roomWidth - (right + 1), top - pad,
                    pad + roomHeight - (bottom + 1));
    }

private:
    ScopedMemoryDc dc_{nullptr};
};

int Width(const PixelRect& r) { return r.x1 - r.x0; }
int Height(const PixelRect& r) { return r.y1 - r.y0; }

void PrintTexts(SidePanel& panel) {
    const auto S = [&](int n) { return panel.S(n); };
    ScopedFont label(CreateUiFont(UiFont::Label, panel.dpi));
    ScopedFont small(CreateUiFont(UiFont::Small, panel.dpi));
    if (!label || !small) return;
    InkMeasure measure;
    // Names without spaces, so the script can split the lines.
    static const char* const kButtonNames[kButtonCount] = {"Open", "Export_PNG", "Close", "Revert", nullptr,
                                                          nullptr, nullptr, nullptr, nullptr, "Auto_Remove",
                                                          "Restore_defaults"};
    for (int i = 0; i < kButtonCount; ++i) {
        const PanelButton& b = panel.buttons[i];
        if (!kButtonNames[i]) continue;
        if (i == kAutoRemoveIndex) {  // the icon keeps the left part
            measure.Print(kButtonNames[i], b.label, label.Get(), Width(b.rect) - S(30) - S(8), Height(b.rect), DT_LEFT);
        } else {
            measure.Print(kButtonNames[i], b.label, label.Get(), Width(b.rect), Height(b.rect), DT_CENTER);
        }
    }
    static const char* const kToolNames[kToolCount] = {"Erase", "Restore", "Wand", "Hand"};
    // Tool and toggle labels in the font step (and lines) the painting picks.
    ScopedMemoryDc fitDc(nullptr);
    for (int i = 0; i < kToolCount; ++i) {
        const ToolButton& t = panel.toolButtons[i];
        const std::wstring text = StringTable::Lookup(ToolNameKey(ToolKind(i)));
        const RECT oneLine = ToolLabelRoom(panel, t, false);
        const LabelFit fit = FitSmallLabel(panel, fitDc.Get(), text, ToolLabelFitWidth(panel, oneLine), true);
        const RECT room = ToolLabelRoom(panel, t, fit.twoLines);
        measure.Print(kToolNames[i], text, fit.font, room.right - room.left, room.bottom - room.top, DT_CENTER,
                      fit.twoLines);
    }
    measure.Print("Tool_Options", panel.toolOptionsTitle, label.Get(), Width(panel.toolOptionsHeaderRect),
                  Height(panel.toolOptionsHeaderRect), DT_LEFT);
    measure.Print("Auto_Background", panel.autoBackgroundTitle, label.Get(), Width(panel.autoBackgroundHeaderRect),
                  Height(panel.autoBackgroundHeaderRect), DT_LEFT);
    static const char* const kSliderNames[kSliderCount] = {"Size", "Hardness", "Tolerance", "Feather", "Grow_shrink"};
    for (int i = 0; i < kSliderCount; ++i) {
        const PanelSlider& s = panel.sliders[i];
        measure.Print(kSliderNames[i], s.label, small.Get(), Width(s.rect) - S(40), S(16), DT_LEFT);
    }
    static const char* const kToggleNames[kToggleCount] = {
        "Gradient_adapt", "Perceptual_tolerance", "Edge-aware_feather", "Clean_color_fringe",
        "Despeckle_fill_holes", "Auto_tolerance", "Multi-color_background"};
    for (int i = 0; i < kToggleCount; ++i) {
        const PanelToggle& t = panel.toggles[i];
        const int room = Width(t.rect) - S(16) - S(8);
        const LabelFit fit = FitSmallLabel(panel, fitDc.Get(), t.label, room, false);
        measure.Print(kToggleNames[i], t.label, fit.font, room, Height(t.rect), DT_LEFT);
    }
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: screenshot_probe PROGRAM.exe [X Y]\n");
        return 2;
    }
    Search search{argv[1], nullptr};
    EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
    HWND window = search.found;
    if (!window) return 1;
    if (argc == 4) {
        SetWindowPos(window, nullptr, _wtoi(argv[2]), _wtoi(argv[3]), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const unsigned dpi = GetDpiForWindow(window);

    // The program's own languages and choice, so the labels are the ones on screen.
    const std::wstring folder = FolderOf(argv[1]);
    wchar_t saved[64] = {};
    GetPrivateProfileStringW(L"settings", L"lang", L"", saved, 64, (folder + L"\\Quillfen.ini").c_str());
    InitLocalization(folder, saved);
    SidePanel panel;
    InstallLabelMeasure(panel);  // the toolbar's buttons as wide as the program makes them
    panel.LayoutPanel(client.right, client.bottom, dpi);

    std::printf("dpi %u\n", dpi);
    std::wprintf(L"language %ls\n", CurrentLanguage().c_str());
    std::printf("window %ld %ld %ld %ld\n", outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top);
    std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    const PixelRect& theme = panel.buttons[kThemeIndex].rect;
    const PixelRect& redo = panel.buttons[kRedoIndex].rect;
    const long midY = (theme.y0 + theme.y1) / 2;
    std::printf("theme_button %ld %ld\n", origin.x + (theme.x0 + theme.x1) / 2, origin.y + midY);
    // Between Redo and the backdrop button nothing reacts to the pointer.
    const PixelRect& backdrop = panel.buttons[kBackdropIndex].rect;
    std::printf("bare_toolbar %ld %ld\n", origin.x + (redo.x1 + backdrop.x0) / 2, origin.y + midY);
    std::printf("toolbar_pixel %ld %ld\n", origin.x + (redo.x1 + backdrop.x0) / 2, origin.y + 2L);
    const PixelRect& autoRemove = panel.buttons[kAutoRemoveIndex].rect;
    std::printf("auto_remove_pixel %ld %ld\n", origin.x + autoRemove.x1 - panel.S(4),
                origin.y + (autoRemove.y0 + autoRemove.y1) / 2);
    // The montage's cut around the canvas: the toolbar's left group and the tool
    // column on the left, the side panel on the right, and the bottom band with
    // Restore defaults and the status line.
    const ChromeRegions regions = ChromeRegionsFor(client.right, client.bottom, dpi);
    const PixelRect& restoreDefaults = panel.buttons[kRestoreDefaultsIndex].rect;
    const int cropTop = std::max(autoRemove.y1, panel.toolButtons[kToolCount - 1].rect.y1) + panel.S(8);
    std::printf("crop_left %d\n", std::min(redo.x1 + panel.S(8), regions.sidePanel.x0));
    std::printf("crop_right_x %d\n", std::min(backdrop.x0, regions.sidePanel.x0));
    std::printf("crop_top %d\n", std::min(cropTop, int(client.bottom)));
    std::printf("crop_bottom_y %d\n", std::clamp(restoreDefaults.y0 - panel.S(8), std::min(cropTop, int(client.bottom)),
                                                  int(client.bottom)));
    PrintTexts(panel);
    return 0;
}
