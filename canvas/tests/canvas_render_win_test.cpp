// Frames rendered by the real canvas window and read back.
#include <gtest/gtest.h>

#include <functional>

#include "canvas/tests/canvas_test_support_win.h"

namespace {

constexpr uint32_t Rgb(uint32_t rgb) { return rgb; }

// 0x00BBGGRR palette entry to the 0x00RRGGBB of a read-back pixel.
uint32_t FromColorRef(ColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

struct Frame {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t At(int32_t x, int32_t y) const { return PixelAt(pixels, width, x, y); }
};

Frame Capture(CanvasHost& host) {
    Frame f;
    EXPECT_TRUE(host.Capture(f.pixels, f.width, f.height));
    return f;
}

TEST(CanvasRender, BackgroundAndCheckerInBothThemes) {
    // A transparent 32 x 16 image in an 80 x 32 client: zoom 2, offset (8, 0), so
    // each 8 x 8-pixel checker cell covers 16 x 16 client pixels.
    CanvasHost host(80, 32);
    Document doc;
    SetImage(doc, SolidImage(32, 16, {255, 0, 0, 0}));
    host.canvas.AttachDocument(&doc);
    ASSERT_FLOAT_EQ(host.canvas.Zoom(), 2.0f);
    ASSERT_FLOAT_EQ(host.canvas.OffsetX(), 8.0f);

    struct ThemeCase {
        const char* name;
        const ThemePalette* palette;
        uint32_t background, checkerDark, checkerLight;
    };
    const ThemeCase themes[] = {
        {"light", &LightPalette(), Rgb(0xE8E8E8), Rgb(0xD9D9D9), Rgb(0xFFFFFF)},
        {"dark", &DarkPalette(), Rgb(0x1E1E1E), Rgb(0x2E2E2E), Rgb(0x3A3A3A)},
        {"light again after dark", &LightPalette(), Rgb(0xE8E8E8), Rgb(0xD9D9D9), Rgb(0xFFFFFF)},
    };
    for (const ThemeCase& t : themes) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(FromColorRef(t.palette->canvasBackground), t.background);
        host.canvas.SetPalette(*t.palette);
        const Frame f = Capture(host);
        EXPECT_EQ(f.At(3, 16), t.background);
        EXPECT_EQ(f.At(76, 16), t.background);
        EXPECT_EQ(f.At(15, 7), t.checkerDark);    // top-left cell
        EXPECT_EQ(f.At(31, 7), t.checkerLight);
        EXPECT_EQ(f.At(15, 23), t.checkerLight);
        EXPECT_EQ(f.At(31, 23), t.checkerDark);
        EXPECT_EQ(f.At(47, 7), t.checkerDark);    // the tile wraps
        EXPECT_EQ(f.At(63, 7), t.checkerLight);
    }
}

// A plain backdrop replaces the checker behind transparent pixels only: the
// margin keeps the canvas colour, a half-transparent pixel blends with it,
// an opaque one shows as it is, and Checker brings the cells back.
TEST(CanvasRender, BackdropFillsBehindTheImageOnly) {
    CanvasHost host(80, 32);
    Document doc;
    RgbaImage image = SolidImage(32, 16, {255, 0, 0, 0});
    FillRect(image, 16, 0, 24, 16, {255, 0, 0, 128});  // half-transparent red
    FillRect(image, 24, 0, 32, 16, {20, 200, 60, 255});  // opaque green
    SetImage(doc, image);
    host.canvas.AttachDocument(&doc);
    ASSERT_FLOAT_EQ(host.canvas.Zoom(), 2.0f);
    host.canvas.SetPalette(LightPalette());

    struct Case {
        const char* name;
        Backdrop backdrop;
        uint32_t clear, halfRed;
    };
    const Case cases[] = {
        {"white", {BackdropKind::White, 0x123456, false}, 0xFFFFFF, 0xFF7F7F},
        {"black", {BackdropKind::Black, 0x123456, false}, 0x000000, 0x800000},
        {"custom", {BackdropKind::Custom, 0x2040C0, true}, 0x2040C0, 0x902060},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.canvas.SetBackdrop(c.backdrop);
        const Frame f = Capture(host);
        EXPECT_EQ(f.At(3, 16), Rgb(0xE8E8E8)) << "the margin";
        EXPECT_EQ(f.At(15, 7), c.clear);
        EXPECT_EQ(f.At(31, 23), c.clear) << "no checker cell";
        const uint32_t blended = f.At(44, 16);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int((blended >> shift) & 0xFF), int((c.halfRed >> shift) & 0xFF), 2) << shift;
        EXPECT_EQ(f.At(60, 16), Rgb(0x14C83C)) << "opaque pixels hide the backdrop";
    }
    host.canvas.SetBackdrop(Backdrop{});
    const Frame f = Capture(host);
    EXPECT_EQ(f.At(15, 7), Rgb(0xD9D9D9));
    EXPECT_EQ(f.At(31, 7), Rgb(0xFFFFFF));
}

TEST(CanvasRender, ImagePixelsShowInTheirOwnColours) {
    // 5 x 3 blue with one red pixel and one half-transparent red pixel, zoom 10:
    // sharp squares (nearest-neighbour above zoom 2), red/blue order visible.
    CanvasHost host(50, 30);
    Document doc;
    RgbaImage image = SolidImage(5, 3, {0, 0, 255, 255});
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = image.pixels.data() + (size_t(y) * 5 + size_t(x)) * 4;
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    put(3, 1, 255, 0, 0, 255);
    put(0, 2, 255, 0, 0, 128);
    SetImage(doc, image);
    host.canvas.AttachDocument(&doc);
    ASSERT_FLOAT_EQ(host.canvas.Zoom(), 10.0f);

    Frame f = Capture(host);
    EXPECT_EQ(f.At(35, 15), Rgb(0xFF0000));
    EXPECT_EQ(f.At(30, 10), Rgb(0xFF0000));  // square corner: no blur at zoom 10
    EXPECT_EQ(f.At(29, 10), Rgb(0x0000FF));
    EXPECT_EQ(f.At(5, 5), Rgb(0x0000FF));
    // Half-transparent red over the dark checker cell D9D9D9: red 255 * 128/255 + 217 * 127/255.
    const uint32_t blended = f.At(3, 23);
    EXPECT_NEAR(int((blended >> 16) & 0xFF), 128 + 108, 2);
    EXPECT_NEAR(int((blended >> 8) & 0xFF), 108, 2);

    // A preview mask removing everything shows the checkerboard; the source view hides it again.
    const SoftMask all(15, 1.0f);
    host.canvas.SetPreviewMask(&all);
    f = Capture(host);
    EXPECT_EQ(f.At(35, 15), Rgb(0xD9D9D9));
    host.canvas.SetShowSource(true);
    f = Capture(host);
    EXPECT_EQ(f.At(35, 15), Rgb(0xFF0000));
    host.canvas.SetShowSource(false);
    f = Capture(host);
    EXPECT_EQ(f.At(35, 15), Rgb(0xD9D9D9));
    EXPECT_EQ(doc.image.pixels[(1 * 5 + 3) * 4 + 3], 255);  // the document itself is untouched
}

TEST(CanvasRender, BrushCircleFollowsTheToolAndThePointer) {
    // An opaque black 40 x 20 image, zoom 5, brush radius 4: an Erase circle of 20 client pixels.
    CanvasHost host(200, 100);
    Document doc;
    SetImage(doc, SolidImage(40, 20, {0, 0, 0, 255}));
    host.canvas.AttachDocument(&doc);
    host.canvas.SetBrush({4.0f, 0.8f});
    const Frame plain = Capture(host);
    host.Move(100, 50);
    ASSERT_TRUE(host.canvas.PointerInside());

    struct ToolCase {
        PointerMode tool;
        int32_t ringRadius;  // 0: no circle at all
    };
    for (ToolCase c : {ToolCase{PointerMode::Erase, 20}, ToolCase{PointerMode::Restore, 20}, ToolCase{PointerMode::Wand, 5},
                       ToolCase{PointerMode::Pan, 0}}) {
        SCOPED_TRACE(int(c.tool));
        host.canvas.SetPointerMode(c.tool);
        const Frame f = Capture(host);
        if (c.ringRadius == 0) {
            EXPECT_EQ(f.pixels, plain.pixels);
        } else {
            // The white outer ring on black image pixels; inside it stays black.
            EXPECT_GT(f.At(100 + c.ringRadius, 50) & 0xFF, 0x80u);
            EXPECT_GT(f.At(100, 50 - c.ringRadius) & 0xFF, 0x80u);
            EXPECT_EQ(f.At(100, 50), 0u);
            EXPECT_EQ(f.At(100 + c.ringRadius + 4, 50), 0u);
        }
    }
    // Leaving hides the circle at the next frame.
    host.canvas.SetPointerMode(PointerMode::Erase);
    SendMessageW(host.Canvas(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Capture(host).pixels, plain.pixels);
}

TEST(CanvasRender, BrushCircleStrokesGrowWithTheDpi) {
    // Opaque black image, zoom 5, radius 4: the white ring crosses the row
    // through the pointer 20 pixels to its right.
    auto ringWidth = [](unsigned dpi) {
        CanvasHost host(200, 100);
        Document doc;
        SetImage(doc, SolidImage(40, 20, {0, 0, 0, 255}));
        host.canvas.AttachDocument(&doc);
        host.canvas.SetBrush({4.0f, 0.8f});
        SendMessageW(host.Canvas(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0);
        host.Move(100, 50);
        const Frame f = Capture(host);
        int light = 0;
        for (int x = 101; x < 135; ++x) light += (f.At(x, 50) & 0xFF) > 0x60;
        return light;
    };
    const int at96 = ringWidth(96);
    EXPECT_GE(at96, 1);
    // Wine draws the strokes without smoothing, so a 144-dpi stroke of 2.25
    // pixels may cover the same two pixel centres as 1.5; at three times the
    // DPI the ring is plainly wider.
    EXPECT_GE(ringWidth(288), at96 + 2) << "a hairline at 96 dpi must not stay one on a denser screen";
}

TEST(CanvasRender, HintShowsWithoutADocument) {
    CanvasHost host(400, 200);
    Document doc;
    const SoftMask mask(4, 1.0f);
    host.canvas.SetPreviewMask(&mask);
    host.canvas.SetShowSource(true);
    host.canvas.SetHintText(L"Open an image  (Ctrl+O)\nor drag & drop a file here");
    const Frame f = Capture(host);
    int grey = 0;
    int other = 0;
    for (uint32_t p : f.pixels) {
        if (p == Rgb(0xE8E8E8)) continue;
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        (r == g && g == b && r >= 0x99 && r < 0xE8) ? ++grey : ++other;
    }
    EXPECT_GT(grey, 200) << "no hint text drawn";
    EXPECT_EQ(other, 0);
    // The text sits in the middle: the top and bottom bands are bare background.
    for (int32_t x = 0; x < f.width; ++x) {
        EXPECT_EQ(f.At(x, 5), Rgb(0xE8E8E8));
        EXPECT_EQ(f.At(x, 194), Rgb(0xE8E8E8));
    }
    // The canvas shows the text it was handed, and none before it is handed one.
    host.canvas.SetHintText(L"");
    const Frame bare = Capture(host);
    EXPECT_EQ(bare.pixels, std::vector<uint32_t>(bare.pixels.size(), Rgb(0xE8E8E8)));
}

TEST(CanvasRender, StrokeUploadsOnlyItsRectangle) {
    CanvasHost host(200, 100);
    Document doc;
    SetImage(doc, SolidImage(40, 20, {255, 0, 0, 255}));
    host.canvas.AttachDocument(&doc);
    host.canvas.SetBrush({2.0f, 1.0f});
    // As the shell does at every stroke start: dropping a preview that is not
    // shown must not cost a full rebuild.
    host.canvas.onStrokeBegin = [&] { host.canvas.SetPreviewMask(nullptr); };
    UpdateWindow(host.Canvas());  // the window's first paint builds its bitmap
    ASSERT_FALSE(host.canvas.BitmapDirty());
    const std::vector<uint8_t> before = host.canvas.UploadBuffer();

    host.LeftDown(50, 50);  // image (10, 10)
    host.Move(60, 50);
    EXPECT_FALSE(host.canvas.BitmapDirty()) << "a stroke must not ask for a full rebuild";
    const std::vector<uint8_t>& after = host.canvas.UploadBuffer();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[(10 * 40 + 10) * 4 + 3], 0);  // erased pixel premultiplied to zero
    EXPECT_EQ(after[(10 * 40 + 12) * 4 + 3], 0);
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_GT(changed, 0u);
    EXPECT_LT(changed, size_t(7 * 4 * 4) * 4);  // within the few dab boxes
    host.LeftUp(60, 50);

    // The erased pixels show the checkerboard (dark cell at image (8..15, 8..15)).
    const Frame f = Capture(host);
    EXPECT_EQ(f.At(52, 52), Rgb(0xD9D9D9));
    EXPECT_EQ(f.At(52, 30), Rgb(0xFF0000));
}

TEST(CanvasRender, ImageWiderThanTheLargestBitmapStillShows) {
    // 17000 pixels exceed the maximum bitmap side of common devices; red with a
    // blue right end, shown at zoom 0.1 in a 1700 x 10 strip.
    CanvasHost host(1700, 10);
    Document doc;
    RgbaImage image = SolidImage(17000, 100, {255, 0, 0, 255});
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 16500; x < 17000; ++x) {
            uint8_t* p = image.pixels.data() + (size_t(y) * 17000 + size_t(x)) * 4;
            p[0] = 0, p[2] = 255;
        }
    }
    SetImage(doc, std::move(image));
    host.canvas.AttachDocument(&doc);
    ASSERT_FLOAT_EQ(host.canvas.Zoom(), 0.1f);
    const Frame f = Capture(host);
    EXPECT_EQ(f.At(10, 5), Rgb(0xFF0000));
    EXPECT_EQ(f.At(1000, 5), Rgb(0xFF0000));
    EXPECT_EQ(f.At(1690, 5), Rgb(0x0000FF));
    UpdateWindow(host.Canvas());
    EXPECT_GE(host.canvas.ImageTileCount(), 2u);
    // A stroke across a tile seam reaches both tiles' pixels.
    host.canvas.SetBrush({200.0f, 1.0f});
    host.LeftDown(1638, 5);  // image (16380, 50)
    host.LeftUp(1638, 5);
    EXPECT_EQ(host.canvas.UploadBuffer()[(50 * 17000 + 16300) * 4 + 3], 0);
    EXPECT_EQ(host.canvas.UploadBuffer()[(50 * 17000 + 16450) * 4 + 3], 0);
    EXPECT_FALSE(host.canvas.BitmapDirty());
}

// The window itself paints the frame the offscreen render reads back.
TEST(CanvasRender, WindowShowsTheRenderedFrame) {
    CanvasHost host(60, 40);
    Document doc;
    RgbaImage image = SolidImage(6, 4, {0, 0, 255, 128});
    image.pixels[(1 * 6 + 4) * 4 + 0] = 255;
    image.pixels[(1 * 6 + 4) * 4 + 2] = 0;
    image.pixels[(1 * 6 + 4) * 4 + 3] = 255;
    SetImage(doc, std::move(image));
    host.canvas.AttachDocument(&doc);
    const Frame offscreen = Capture(host);
    UpdateWindow(host.Canvas());
    Frame shown;
    ASSERT_TRUE(ReadWindowPixels(host.Canvas(), shown.pixels, shown.width, shown.height));
    ASSERT_EQ(shown.width, offscreen.width);
    EXPECT_EQ(shown.At(45, 15), Rgb(0xFF0000));
    int differing = 0;
    for (size_t i = 0; i < shown.pixels.size(); ++i) differing += shown.pixels[i] != offscreen.pixels[i];
    EXPECT_EQ(differing, 0);
}

// What the window shows at image point (x, y) after its last paint.
uint32_t ShownAt(CanvasHost& host, float x, float y) {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    EXPECT_TRUE(ReadWindowPixels(host.Canvas(), pixels, width, height));
    const ViewPoint p = ImageToClient(host.canvas.View(), x, y);
    return PixelAt(pixels, width, int32_t(p.x), int32_t(p.y));
}

// Paints until the refresh is through; false when it does not end.
bool PaintUntilRefreshed(CanvasHost& host) {
    UpdateWindow(host.Canvas());  // the refresh starts at a paint
    for (int i = 0; i < 20 && host.canvas.RefreshPending(); ++i) UpdateWindow(host.Canvas());
    return !host.canvas.RefreshPending();
}

std::vector<uint8_t> ExpectedDisplay(const Document& doc, const SoftMask* mask = nullptr, bool showSource = false) {
    std::vector<uint8_t> bytes(doc.image.pixels.size());
    BuildAllDisplayPixels({&doc.image, &doc.sourcePixels, mask, showSource}, bytes);
    return bytes;
}

// A photo larger than a paint's share shows over several paints: the first
// one shows its top-left tile, and where the refresh has not come yet an edit
// of the whole image keeps its old picture, while another document never shows
// the previous one's.
TEST(CanvasRender, LargeImageIsRefreshedOverSeveralPaints) {
    CanvasHost host(210, 210);
    Document doc;
    SetImage(doc, SolidImage(2100, 2100, {255, 0, 0, 255}));  // more than one paint's share
    host.canvas.AttachDocument(&doc);
    UpdateWindow(host.Canvas());
    EXPECT_TRUE(host.canvas.RefreshPending());
    EXPECT_EQ(ShownAt(host, 500, 500), Rgb(0xFF0000));
    EXPECT_NE(ShownAt(host, 2080, 2080), Rgb(0xFF0000));
    ASSERT_TRUE(PaintUntilRefreshed(host));
    EXPECT_EQ(ShownAt(host, 2080, 2080), Rgb(0xFF0000));
    EXPECT_EQ(host.canvas.UploadBuffer(), ExpectedDisplay(doc));

    // Undo, Redo and applied removals change every pixel this way.
    FillRect(doc.image, 0, 0, 2100, 2100, {0, 0, 255, 255});
    host.canvas.InvalidateImage();
    UpdateWindow(host.Canvas());
    EXPECT_EQ(ShownAt(host, 500, 500), Rgb(0x0000FF));
    EXPECT_EQ(ShownAt(host, 2080, 2080), Rgb(0xFF0000)) << "the old picture until its tile's turn";
    ASSERT_TRUE(PaintUntilRefreshed(host));
    EXPECT_EQ(ShownAt(host, 2080, 2080), Rgb(0x0000FF));
    EXPECT_EQ(host.canvas.UploadBuffer(), ExpectedDisplay(doc));

    Document next;
    SetImage(next, SolidImage(2100, 2100, {0, 255, 0, 255}));
    host.canvas.AttachDocument(&next);
    UpdateWindow(host.Canvas());
    EXPECT_EQ(ShownAt(host, 500, 500), Rgb(0x00FF00));
    const uint32_t corner = ShownAt(host, 2080, 2080);
    EXPECT_NE(corner, Rgb(0x0000FF)) << "the previous document showed through";
    EXPECT_NE(corner, Rgb(0x00FF00));
    ASSERT_TRUE(PaintUntilRefreshed(host));
    EXPECT_EQ(ShownAt(host, 2080, 2080), Rgb(0x00FF00));
}

// An undo step of a small rectangle is shown at the next paint, and only the
// tiles it reaches are refreshed.
TEST(CanvasRender, AChangedRectangleRefreshesOnlyTheTilesItReaches) {
    CanvasHost host(210, 210);
    Document doc;
    SetImage(doc, SolidImage(2100, 2100, {255, 0, 0, 255}));
    host.canvas.AttachDocument(&doc);
    ASSERT_TRUE(PaintUntilRefreshed(host));
    // Both in the top-left tile, but only the first is said to have changed:
    // the tile is built anew from the document as a whole.
    FillRect(doc.image, 490, 490, 510, 510, {0, 0, 255, 255});
    FillRect(doc.image, 90, 890, 110, 910, {0, 0, 255, 255});
    // Outside the rectangle's tile, so not shown until a full refresh.
    FillRect(doc.image, 2060, 2060, 2100, 2100, {0, 0, 255, 255});
    host.canvas.InvalidateImageRect({490, 490, 510, 510});
    UpdateWindow(host.Canvas());
    EXPECT_FALSE(host.canvas.RefreshPending()) << "one tile, one paint";
    EXPECT_EQ(ShownAt(host, 500, 500), Rgb(0x0000FF));
    EXPECT_EQ(ShownAt(host, 100, 900), Rgb(0x0000FF));
    EXPECT_EQ(ShownAt(host, 2080, 2080), Rgb(0xFF0000));

    // Before the first refresh there is nothing to keep: the whole image.
    Document next;
    SetImage(next, SolidImage(2100, 2100, {0, 255, 0, 255}));
    host.canvas.AttachDocument(&next);
    host.canvas.InvalidateImageRect({0, 0, 1, 1});
    ASSERT_TRUE(PaintUntilRefreshed(host));
    EXPECT_EQ(ShownAt(host, 2080, 2080), Rgb(0x00FF00));
    EXPECT_EQ(host.canvas.UploadBuffer(), ExpectedDisplay(next));
}

// A display copy built by the caller is shown as it is, and the previous one
// is handed back; anything that changes what the copy must show before the
// first paint, or a copy of the wrong size, makes the canvas build its own.
TEST(CanvasRender, DisplayCopyBuiltElsewhereIsTakenUntilTheShowChanges) {
    CanvasHost host(60, 40);
    Document doc;
    SetImage(doc, SolidImage(30, 20, {255, 0, 0, 200}));
    const size_t bytes = doc.image.pixels.size();
    // Not what the canvas would build, so a rebuild cannot hide.
    std::vector<uint8_t> marked(bytes, 0x40);
    host.canvas.AttachDocument(&doc, marked);
    EXPECT_TRUE(marked.empty()) << "the canvas held no copy before";
    UpdateWindow(host.Canvas());
    EXPECT_EQ(host.canvas.UploadBuffer(), std::vector<uint8_t>(bytes, 0x40));
    std::vector<uint8_t> second(bytes, 0x20);
    host.canvas.AttachDocument(&doc, second);
    EXPECT_EQ(second, std::vector<uint8_t>(bytes, 0x40)) << "the previous copy comes back";

    const SoftMask mask(size_t(30) * 20, 0.5f);
    struct Case {
        const char* name;
        size_t size;
        std::function<void()> change;
        const SoftMask* shownMask;
    };
    const Case cases[] = {
        {"wrong size", bytes - 4, [] {}, nullptr},
        {"image invalidated", bytes, [&] { host.canvas.InvalidateImage(); }, nullptr},
        {"preview shown", bytes, [&] { host.canvas.SetPreviewMask(&mask); }, &mask},
        {"source shown", bytes, [&] { host.canvas.SetShowSource(true); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> copy(c.size, 0x40);
        host.canvas.AttachDocument(&doc, copy);
        if (c.size != bytes) {
            EXPECT_EQ(copy, std::vector<uint8_t>(c.size, 0x40)) << "left with the caller";
        }
        c.change();
        UpdateWindow(host.Canvas());
        EXPECT_EQ(host.canvas.UploadBuffer(), ExpectedDisplay(doc, c.shownMask, host.canvas.ShowSource()));
    }
}

TEST(CanvasRender, InterpolationIsLinearUpToZoomTwoAndSharpAbove) {
    // Red | blue, 2 x 1, fitted at zoom 2 into 4 x 2.
    CanvasHost host(4, 2);
    Document doc;
    RgbaImage image = SolidImage(2, 1, {255, 0, 0, 255});
    image.pixels[4] = 0, image.pixels[6] = 255;
    SetImage(doc, std::move(image));
    host.canvas.AttachDocument(&doc);
    ASSERT_FLOAT_EQ(host.canvas.Zoom(), 2.0f);
    Frame f = Capture(host);
    const uint32_t joint = f.At(1, 0);
    EXPECT_NE(joint, Rgb(0xFF0000)) << "zoom 2 should blend neighbours";
    EXPECT_GT((joint >> 16) & 0xFF, 0x40u);
    EXPECT_GT(joint & 0xFF, 0x10u);

    host.canvas.ZoomAt(0.0f, 0.0f, 1.5f);  // zoom 3: nearest neighbour
    f = Capture(host);
    EXPECT_EQ(f.At(1, 0), Rgb(0xFF0000));
    EXPECT_EQ(f.At(2, 0), Rgb(0xFF0000));
    EXPECT_EQ(f.At(3, 0), Rgb(0x0000FF));
}

}  // namespace
