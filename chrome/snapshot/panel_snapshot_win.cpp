// Paints the chrome alone into a bitmap and saves it as PNG, so its look can be
// checked without the whole program: panel_snapshot OUTDIR writes
// {light,dark}-{96,144}-{image,empty}.png at the smallest client size the main
// window allows and at a roomy one.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chrome/panel_paint.h"
#include "chrome/status_line.h"
#include "engine/image_io.h"
#include "win/gdi.h"

namespace {

// Paints the panel into a 32-bit bitmap and saves it as PNG. With an empty path it stops after
// painting, which is still useful because painting records the zoom link's rectangle in the panel.
// False means the bitmap or DC could not be made, or saving failed.
bool Snapshot(const std::wstring& path, SidePanel& panel, int width, int height) {
    void* bits = nullptr;
    ScopedBitmap bitmap(CreateTopDownDib(width, height, 32, &bits));
    ScopedMemoryDc dc(nullptr);
    if (!bitmap || !dc.Get()) return false;
    {
        // The inner scope takes the bitmap out of the DC before its pixels are read and before
        // either is destroyed.
        ScopedSelectObject select(dc.Get(), bitmap.Get());
        PaintPanel(panel, dc.Get(), width, height);
        // GDI may batch its drawing; the flush completes it before the bits are read directly.
        GdiFlush();
    }
    if (path.empty()) return true;
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height * 4);
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        // The bitmap holds blue, green, red and an alpha GDI doesn't maintain: bytes 10, 20, 30
        // become 30, 20, 10 with alpha set to 255. Rows of 32-bit pixels have no padding, so one
        // running index covers the whole image.
        image.pixels[i * 4 + 0] = src[i * 4 + 2];
        image.pixels[i * 4 + 1] = src[i * 4 + 1];
        image.pixels[i * 4 + 2] = src[i * 4 + 0];
        image.pixels[i * 4 + 3] = 255;
    }
    std::string error;
    return SavePng(path, image, error);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: panel_snapshot OUTDIR\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    // Sizes are in physical pixels: 1500 x 1050 at 144 dpi is the same 1000 x 700 layout units as
    // the roomy 96-dpi case. Five sizes, two themes and two states make 20 files.
    struct Size {
        unsigned dpi;
        int width, height;
        const wchar_t* name;
    } sizes[] = {{96, 744, 621, L"96-min"}, {96, 1000, 700, L"96"}, {120, 1200, 850, L"120"}, {144, 1124, 951, L"144-min"},
                 {144, 1500, 1050, L"144"}};
    int failures = 0;
    for (bool dark : {false, true}) {
        for (const Size& s : sizes) {
            for (bool image : {true, false}) {
                // A fresh panel for each picture keeps hover and values from leaking into the next
                // one.
                SidePanel panel;
                panel.palette = dark ? DarkPalette() : LightPalette();
                panel.tool = image ? ToolKind::Erase : ToolKind::Wand;
                // measureLabel is left unset here, so the toolbar buttons keep their fixed widths.
                panel.LayoutPanel(s.width, s.height, s.dpi);
                StatusInputs in;
                if (image) {
                    panel.hasImage = true;
                    panel.canUndo = true;
                    panel.perceptual = true;
                    panel.sizeValue = 57.3f;
                    panel.hoverId = ToInt(PanelItemId::ExportButton);
                    panel.hoverToggle = 2;
                    in.hasImage = true;
                    in.width = 4032;
                    in.height = 3024;
                    in.zoom = 0.25f;
                    in.sizeValue = panel.sizeValue;
                    in.historyBytes = 12345678;
                    in.hasPreview = true;
                }
                // Must come before painting, which needs the link text to place the zoom link.
                SetStatusText(panel, in);
                // A first paint finds the zoom link; the second shows it hovered.
                if (image) {
                    Snapshot(L"", panel, s.width, s.height);
                    panel.hoverId = ToInt(PanelItemId::ZoomLink);
                }
                const std::wstring path = dir + L"\\" + (dark ? L"dark-" : L"light-") + s.name +
                                          (image ? L"-image.png" : L"-empty.png");
                // A failed picture is counted and the rest are still written; the exit code
                // reports it at the end.
                if (!Snapshot(path, panel, s.width, s.height)) ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
