// Helper of scripts/e2e, built by it with the cross compiler and run under the
// same Wine prefix as Quillfen.exe: finds the main window and prints, in screen
// coordinates, where the end-to-end run has to point: the Tolerance knob, the
// Auto Remove and Wand buttons, and the image pixel given on the command line
// as the fitted canvas shows it. Uses the program's own layout and fit rules.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "canvas/view_transform.h"
#include "chrome/side_panel.h"

int wmain(int argc, wchar_t** argv) {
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
    centre("auto_remove", panel.buttons[kAutoRemoveIndex].rect);
    centre("wand_tool", panel.toolButtons[int(ToolKind::Wand)].rect);
    centre("canvas", panel.canvasRect);

    ViewTransform view;
    FitView(view, RectWidth(panel.canvasRect), RectHeight(panel.canvasRect), imageW, imageH);
    ViewPoint p = ImageToClient(view, pixelX + 0.5f, pixelY + 0.5f);
    std::printf("pixel %d %d\n", origin.x + panel.canvasRect.x0 + int(p.x),
                origin.y + panel.canvasRect.y0 + int(p.y));
    std::printf("image_to_screen %g %g %g\n", view.zoom, origin.x + panel.canvasRect.x0 + view.offsetX,
                origin.y + panel.canvasRect.y0 + view.offsetY);
    return 0;
}
