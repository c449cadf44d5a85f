// Helper of scripts/e2e, built by it with the cross compiler and run under the
// same Wine prefix as Quillfen.exe: finds the main window and prints, in screen
// coordinates, where the end-to-end run has to point: the Tolerance knob, the
// Grow / shrink slider's +1, the Auto Remove and Wand buttons, and the image pixel given on the command line
// as the fitted canvas shows it. Uses the program's own layout and fit rules.
// "e2e_probe latency SECONDS" instead sends the main window a message every
// 10 ms for SECONDS and prints how long the slowest took to be handled;
// "e2e_probe close" sends it the system menu's Close.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "canvas/view_transform.h"
#include "chrome/side_panel.h"

// Whether the window answers: WM_NULL sent and timed, again and again.
int MeasureLatency(double seconds) {
    HWND window = FindWindowW(L"QuillfenMain", nullptr);
    if (!window) return 1;
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    double slowest = 0, total = 0;
    int count = 0, unanswered = 0;
    for (;;) {
        QueryPerformanceCounter(&now);
        if (double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart) > seconds) break;
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) {
            if (!IsWindow(window)) break;
            ++unanswered;
        }
        QueryPerformanceCounter(&t1);
        const double ms = 1000.0 * double(t1.QuadPart - t0.QuadPart) / double(frequency.QuadPart);
        if (ms >= 50.0) {
            std::printf("slow %.1f ms at %.2f s\n", ms,
                        double(t0.QuadPart - start.QuadPart) / double(frequency.QuadPart));
        }
        slowest = ms > slowest ? ms : slowest;
        total += ms;
        ++count;
        Sleep(10);
    }
    std::printf("latency slowest_ms %.1f mean_ms %.2f messages %d unanswered %d\n", slowest,
                count ? total / count : 0.0, count, unanswered);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"latency") == 0) return MeasureLatency(_wtof(argv[2]));
    // "e2e_probe close": the system menu's Close, as the main window receives it.
    if (argc == 2 && std::wcscmp(argv[1], L"close") == 0) {
        HWND window = FindWindowW(L"QuillfenMain", nullptr);
        return window && PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: e2e_probe IMAGE_W IMAGE_H PIXEL_X PIXEL_Y\n");
        return 2;
    }
    int imageW = _wtoi(argv[1]), imageH = _wtoi(argv[2]);
    float pixelX = float(_wtof(argv[3])), pixelY = float(_wtof(argv[4]));
    HWND window = FindWindowW(L"QuillfenMain", nullptr);
    if (!window) return 1;
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    SidePanel panel;
    panel.LayoutPanel(client.right, client.bottom, GetDpiForWindow(window));

    auto centre = [&](const char* name, const PixelRect& r) {
        std::printf("%s %d %d\n", name, origin.x + (r.x0 + r.x1) / 2, origin.y + (r.y0 + r.y1) / 2);
    };
    const PanelSlider& tolerance = panel.sliders[kToleranceIndex];
    std::printf("tolerance_knob %d %d\n", origin.x + panel.SliderKnobX(tolerance),
                origin.y + (tolerance.rect.y0 + tolerance.rect.y1) / 2);
    std::printf("tolerance_track %d %d\n", origin.x + tolerance.rect.x0, origin.x + tolerance.rect.x1);
    // Where a click sets Grow / shrink to +1: the knob's place for that value.
    const PanelSlider& grow = panel.sliders[kGrowIndex];
    panel.growValue = 1;
    std::printf("grow_plus_one %d %d\n", origin.x + panel.SliderKnobX(grow), origin.y + (grow.rect.y0 + grow.rect.y1) / 2);
    centre("auto_remove", panel.buttons[kAutoRemoveIndex].rect);
    centre("wand_tool", panel.toolButtons[int(ToolKind::Wand)].rect);
    centre("canvas", panel.canvasRect);
    std::printf("status %d %d %d %d\n", origin.x + panel.statusRect.x0, origin.y + panel.statusRect.y0,
                RectWidth(panel.statusRect), RectHeight(panel.statusRect));

    ViewTransform view;
    FitView(view, RectWidth(panel.canvasRect), RectHeight(panel.canvasRect), imageW, imageH);
    ViewPoint p = ImageToClient(view, pixelX + 0.5f, pixelY + 0.5f);
    std::printf("pixel %d %d\n", origin.x + panel.canvasRect.x0 + int(p.x),
                origin.y + panel.canvasRect.y0 + int(p.y));
    std::printf("image_to_screen %g %g %g\n", view.zoom, origin.x + panel.canvasRect.x0 + view.offsetX,
                origin.y + panel.canvasRect.y0 + view.offsetY);
    return 0;
}
