/*
 * Paints the side panel into an in-memory bitmap and checks single pixels and colour counts, once
 * per theme, then runs the tooltip, the mouse handling and the relayout against real windows. A
 * paint test changes the panel's state, calls Paint and reads the Canvas. Changing a tool's set of
 * sliders or the DPI needs LayoutPanel before the next Paint, while hover, values and labels need
 * only the Paint. Painting also writes to the panel: the fonts and the zoom link's rectangle are
 * there to read only afterwards. The mouse tests pass messages straight to HandlePanelMouseMessage
 * and watch the one tooltip that CurrentTooltip reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "chrome/panel_paint.h"
#include "chrome/status_line.h"
#include "chrome/tooltip.h"
#include "i18n/string_table.h"
#include "win/gdi.h"

namespace {

// A 32-bit top-down DIB the panel paints into, read back pixel by pixel.
class Canvas {
public:
    // The bitmap is made in the body, after the members are initialised, and CreateTopDownDib
    // fills in bits_ there. That is why the selection is an optional: it can only be made once the
    // bitmap exists.
    Canvas(int width, int height) : width_(width), height_(height), dc_(nullptr) {
        bitmap_.Reset(CreateTopDownDib(width, height, 32, &bits_));
        select_.emplace(dc_.Get(), bitmap_.Get());
    }
    HDC Dc() const { return dc_.Get(); }
    ColorRef At(int x, int y) const {
        // Pending GDI drawing has to reach the bitmap before its memory is read.
        GdiFlush();
        // Four bytes a pixel, stored blue, green, red, so the row length is width * 4 without
        // padding, and row 0 is the top one. There is no range check: x and y must lie inside the
        // canvas.
        const uint8_t* p = static_cast<const uint8_t*>(bits_) + (size_t(y) * width_ + x) * 4;
        return Rgb(p[2], p[1], p[0]);
    }
    // The rectangle's right and bottom edges are excluded. Only exact matches count, so the
    // blended pixels of smoothed text or shapes are left out and the tests ask for a minimum.
    int Count(const PixelRect& r, ColorRef c) const {
        int n = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) n += At(x, y) == c;
        return n;
    }

private:
    int width_, height_;
    ScopedMemoryDc dc_;
    ScopedBitmap bitmap_;
    void* bits_ = nullptr;
    // Declared last so that it is destroyed first, which takes the bitmap out of the DC before the
    // bitmap and the DC are deleted.
    std::optional<ScopedSelectObject> select_;
};

constexpr int kW = 1000;
constexpr int kH = 700;

struct ThemeCase {
    const char* name;
    const ThemePalette& (*palette)();
};
// GoogleTest finds this function by the parameter's type and prints the theme's name in messages
// instead of the struct's raw bytes.
void PrintTo(const ThemeCase& c, std::ostream* os) { *os << c.name; }

class PanelPaint : public ::testing::TestWithParam<ThemeCase> {
protected:
    void SetUp() override {
        panel.palette = GetParam().palette();
        // Export, Close, Revert and Auto Remove are enabled only with an image, so the tests start
        // from the state in which they look and react as buttons.
        panel.hasImage = true;
        panel.LayoutPanel(kW, kH, 96);
    }
    void Paint() { PaintPanel(panel, canvas.Dc(), kW, kH); }
    const ThemePalette& P() const { return panel.palette; }
    // A pixel inside a rounded box, clear of its corners, label and glyph.
    static std::pair<int, int> FillPoint(const PixelRect& r) { return {r.x1 - 4, r.y0 + 3}; }
    ColorRef FillOf(const PixelRect& r) const {
        auto [x, y] = FillPoint(r);
        return canvas.At(x, y);
    }

    SidePanel panel;
    Canvas canvas{kW, kH};
};

TEST_P(PanelPaint, RegionsAndSeparators) {
    Paint();
    EXPECT_EQ(canvas.At(500, 20), P().surface);          // toolbar
    EXPECT_EQ(canvas.At(30, 400), P().surface);          // tool column
    EXPECT_EQ(canvas.At(990, 600), P().surface);         // side panel
    EXPECT_EQ(canvas.At(500, 699), P().surface);         // status line
    EXPECT_EQ(canvas.At(400, 300), P().canvasBackground);
    // Every separator lies outside the canvas window, which covers canvasRect.
    EXPECT_EQ(canvas.At(500, 43), P().border);
    EXPECT_EQ(canvas.At(63, 300), P().border);
    EXPECT_EQ(canvas.At(756, 300), P().border);
    EXPECT_EQ(canvas.At(500, 672), P().border);
    const PixelRect& c = panel.canvasRect;
    // At 1000 x 700 the canvas starts at 64, 44 and ends at 1000 - 244 = 756 and 700 - 28 = 672.
    EXPECT_EQ(c, (PixelRect{64, 44, 756, 672}));
    // x1 and y1 are just outside the rectangle, so the right and bottom lines are found at x1 and
    // y1 themselves, the left and top ones at x0 - 1 and y0 - 1.
    for (int x : {100, 400, 700}) EXPECT_EQ(canvas.At(x, c.y0 - 1), P().border) << x;
    for (int y : {100, 400, 600}) EXPECT_EQ(canvas.At(c.x0 - 1, y), P().border) << y;
    for (int y : {100, 400, 600}) EXPECT_EQ(canvas.At(c.x1, y), P().border) << y;
    for (int x : {100, 400, 700}) EXPECT_EQ(canvas.At(x, c.y1), P().border) << x;
    EXPECT_EQ(canvas.At(800, 178), P().border);  // under the Hardness slider
}

TEST_P(PanelPaint, ButtonFillFollowsState) {
    const PixelRect& exportRect = panel.buttons[kExportIndex].rect;
    const PixelRect& closeRect = panel.buttons[kCloseIndex].rect;
    panel.hoverId = ToInt(PanelItemId::ExportButton);
    panel.pressedId = ToInt(PanelItemId::CloseButton);
    Paint();
    EXPECT_EQ(FillOf(exportRect), P().buttonHover);
    EXPECT_EQ(FillOf(closeRect), P().buttonPressed);
    EXPECT_EQ(FillOf(panel.buttons[kRevertIndex].rect), P().buttonFill);
    EXPECT_EQ(canvas.At(exportRect.x0, (exportRect.y0 + exportRect.y1) / 2), P().border);
    // Auto Remove is filled with the accent even at rest, unlike the plain buttons.
    EXPECT_EQ(FillOf(panel.buttons[kAutoRemoveIndex].rect), P().accent);
    EXPECT_GT(canvas.Count(panel.buttons[kAutoRemoveIndex].rect, P().onAccent), 20);  // star and label

    // Without a document Export, Close, Revert and Auto Remove go flat and grey.
    panel.hasImage = false;
    // Export is still marked as hovered and Close as pressed from the first half. Being disabled
    // has to win over both, or their fills would not be the plain surface.
    Paint();
    EXPECT_FALSE(panel.IsEnabled(panel.buttons[kExportIndex]));
    for (int i : {int(kExportIndex), int(kCloseIndex), int(kRevertIndex), int(kAutoRemoveIndex)})
        EXPECT_EQ(FillOf(panel.buttons[i].rect), P().surface) << i;
    const PixelRect& autoRemove = panel.buttons[kAutoRemoveIndex].rect;
    EXPECT_EQ(canvas.Count(autoRemove, P().accent), 0);
    EXPECT_GT(canvas.Count(PixelRect{autoRemove.x0 + 8, autoRemove.y0, autoRemove.x0 + 24, autoRemove.y1},
                           P().textSecondary),
              10);  // the star
}

TEST_P(PanelPaint, UndoRedoGlyphsShowTheirEnabledState) {
    // The ink depends on the theme, while kIconAmber is the same in both.
    const ColorRef ink = P().dark ? kIconInkDark : kIconInkLight;
    panel.canUndo = true;
    Paint();
    const PixelRect& undo = panel.buttons[kUndoIndex].rect;
    const PixelRect& redo = panel.buttons[kRedoIndex].rect;
    EXPECT_GT(canvas.Count(undo, ink), 5);
    EXPECT_GT(canvas.Count(undo, kIconAmber), 3);
    // Redo was not made available, so its glyph must have neither of its two colours and be drawn
    // in the secondary text colour alone.
    EXPECT_EQ(canvas.Count(redo, ink), 0);
    EXPECT_EQ(canvas.Count(redo, kIconAmber), 0);
    EXPECT_GT(canvas.Count(redo, P().textSecondary), 5);
    // The arrowheads hang below the arc's ends, Undo's on the left, Redo's on
    // the right, pointing down; the glyph's ink is centred on the button.
    const int cy = (undo.y0 + undo.y1) / 2;
    const int ucx = (undo.x0 + undo.x1) / 2;
    EXPECT_EQ(canvas.At(ucx - 7, cy + 4), kIconAmber);
    EXPECT_NE(canvas.At(ucx - 7 - 4, cy + 2), kIconAmber) << "no sideways head";
    const int rcx = (redo.x0 + redo.x1) / 2;
    EXPECT_EQ(canvas.At(rcx + 7, cy + 4), P().textSecondary);
    int top = undo.y1, bottom = undo.y0;
    // Finds the glyph's top and bottom rows by its two colours. The two-pixel inset keeps the
    // button's outline out of the search.
    for (int y = undo.y0 + 2; y < undo.y1 - 2; ++y)
        for (int x = undo.x0 + 2; x < undo.x1 - 2; ++x) {
            const ColorRef c = canvas.At(x, y);
            if (c != ink && c != kIconAmber) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // The middle of those two rows may be one pixel off the button's middle, which allows for the
    // halves lost in the integer divisions.
    EXPECT_LE(std::abs((top + bottom) / 2 - cy), 1) << top << " to " << bottom;
}

TEST_P(PanelPaint, ThemeButtonIsADiscInLightAndACrescentInDark) {
    Paint();
    const PixelRect& r = panel.buttons[kThemeIndex].rect;
    const int cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    EXPECT_EQ(canvas.At(cx - 5, cy), P().buttonText);
    // The left point belongs to both shapes. The right one is inside the disc but in the part cut
    // out of the crescent, so in the dark theme the button's fill shows there.
    EXPECT_EQ(canvas.At(cx + 3, cy), P().dark ? P().buttonFill : P().buttonText);
}

// The backdrop button shows the canvas's backdrop: four checker cells, or the
// plain colour, inside an outline.
TEST_P(PanelPaint, BackdropButtonShowsTheCurrentBackdrop) {
    const PixelRect& r = panel.buttons[kBackdropIndex].rect;
    const int cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    Paint();
    // The points lie four pixels from the centre on both axes, each well inside one cell. Top left
    // and bottom right are dark and top right is light, so the cells alternate.
    EXPECT_EQ(canvas.At(cx - 4, cy - 4), P().checkerDark);
    EXPECT_EQ(canvas.At(cx + 4, cy - 4), P().checkerLight);
    EXPECT_EQ(canvas.At(cx + 4, cy + 4), P().checkerDark);
    EXPECT_EQ(canvas.At(cx - 8, cy), P().buttonText) << "the outline";
    panel.backdropChecker = false;
    // backdropColour is read as 0xRRGGBB: red 0x20, green 0x40, blue 0xC0. Three different values
    // make a swap of red and blue visible.
    panel.backdropColour = 0x2040C0;
    Paint();
    EXPECT_EQ(canvas.At(cx - 4, cy - 4), Rgb(0x20, 0x40, 0xC0));
    EXPECT_EQ(canvas.At(cx + 4, cy + 4), Rgb(0x20, 0x40, 0xC0));
}

TEST_P(PanelPaint, SelectedToolIsOutlinedInAccent) {
    panel.tool = ToolKind::Wand;
    // Wand is at index 2 and selected, Restore at index 1 is hovered, and the other two are at
    // rest, so one paint shows the three possible fills.
    panel.hoverId = ToInt(PanelItemId::RestoreTool);
    Paint();
    HideTooltip();
    for (int i = 0; i < kToolCount; ++i) {
        const PixelRect& r = panel.toolButtons[i].rect;
        const int midY = (r.y0 + r.y1) / 2;
        const bool selected = i == 2;
        EXPECT_EQ(canvas.At(r.x0, midY), selected ? P().accent : P().border) << i;
        const ColorRef fill = selected ? P().toolSelected : i == 1 ? P().buttonHover : P().surface;
        // Three pixels in from the left edge and 40 down is below the icon's band and beside the
        // label, so only the fill is there.
        EXPECT_EQ(canvas.At(r.x0 + 3, r.y0 + 40), fill) << i;
    }
    // The wand's star is amber with an orange outline.
    const PixelRect& wand = panel.toolButtons[2].rect;
    EXPECT_GT(canvas.Count(wand, kIconAmber), 10);
    EXPECT_GT(canvas.Count(wand, kWandStarOutline), 5);
}

TEST_P(PanelPaint, HandIconComesFromItsSource) {
    // Static, so both themes share one icon, and so that the lambda given to handIcon below can
    // return it without capturing anything.
    static HICON icon = [] {
        std::vector<uint32_t> red(64 * 64, 0xFFFF0000u);  // opaque red, BGRA in memory
        ScopedBitmap color(CreateBitmap(64, 64, 1, 32, red.data()));
        // Zero bits in an icon's mask mean opaque. At one bit a pixel 64 columns take 8 bytes,
        // which meets CreateBitmap's rule that rows fill whole words.
        std::vector<uint8_t> mask(64 * 64 / 8, 0);
        ScopedBitmap maskBits(CreateBitmap(64, 64, 1, 1, mask.data()));
        ICONINFO ii = {TRUE, 0, 0, maskBits.Get(), color.Get()};
        // CreateIconIndirect makes its own copies of both bitmaps, so the scoped ones may be
        // deleted on return.
        return CreateIconIndirect(&ii);
    }();
    ASSERT_NE(icon, nullptr);
    const PixelRect& hand = panel.toolButtons[3].rect;
    Paint();
    EXPECT_EQ(canvas.Count(hand, Rgb(255, 0, 0)), 0);  // no source: a bare button
    panel.handIcon = [] { return icon; };
    Paint();
    const int cx = (hand.x0 + hand.x1) / 2, cy = (hand.y0 + 4 + hand.y0 + 34) / 2;
    EXPECT_EQ(canvas.At(cx, cy), Rgb(255, 0, 0));
    // The 64-pixel source is drawn at 22 x 22, 484 pixels, in pure red throughout: none of them
    // blended with the button or covered by something else.
    EXPECT_EQ(canvas.Count(hand, Rgb(255, 0, 0)), 22 * 22);
}

TEST_P(PanelPaint, KnobSitsAtTheTrackEnds) {
    const PanelSlider& size = panel.sliders[kSizeIndex];
    const int y = size.rect.y1 - 12;
    // The knob's centre travels between points two pixels inside the row's ends.
    const int x0 = size.rect.x0 + 2, x1 = size.rect.x1 - 2;
    // 1 and 200 are the ends of the Size range. -50 and 1000 lie beyond it and must put the knob
    // on those same ends, not past them.
    struct {
        float value;
        int knobX;
    } cases[] = {{1, x0}, {200, x1}, {-50, x0}, {1000, x1}};
    for (auto& c : cases) {
        panel.sizeValue = c.value;
        Paint();
        EXPECT_EQ(canvas.At(c.knobX, y), P().sliderKnob) << c.value;
        EXPECT_EQ(canvas.At(c.knobX, y - 7), P().surface) << c.value;  // knob outline
        // The track is filled from the left up to the knob. With the knob at the minimum the part
        // to its right is empty track; at the maximum the part to its left is accent.
        if (c.knobX == x0) EXPECT_EQ(canvas.At(x0 + 20, y), P().sliderTrack) << c.value;
        else EXPECT_EQ(canvas.At(x1 - 20, y), P().accent) << c.value;
    }
    // The knob of the hovered slider turns accent; value text is there.
    panel.hoverId = ToInt(PanelItemId::ToleranceSlider);
    Paint();
    const PanelSlider& tol = panel.sliders[kToleranceIndex];
    EXPECT_EQ(canvas.At(panel.SliderKnobX(tol), tol.rect.y1 - 12), P().accent);
    // The value stands at the right end of the slider's top line, so the last 44 pixels of the
    // first 16 rows are searched.
    EXPECT_GT(canvas.Count(PixelRect{tol.rect.x1 - 44, tol.rect.y0, tol.rect.x1, tol.rect.y0 + 16},
                           P().textPrimary),
              3);
}

TEST_P(PanelPaint, HiddenBrushSlidersGiveWayToAHintOfWhatTheToolDoes) {
    const PixelRect& size = panel.sliders[kSizeIndex].rect;
    const PixelRect& hardness = panel.sliders[kHardnessIndex].rect;
    for (ToolKind tool : {ToolKind::Wand, ToolKind::Hand}) {
        panel.tool = tool;
        // Which sliders show is settled by the layout, so a change of tool needs a new one before
        // painting.
        panel.LayoutPanel(kW, kH, 96);
        Paint();
        // No slider: no track or knob colours anywhere in the block.
        const PixelRect block{size.x0, size.y0, size.x1, hardness.y1};
        // size and hardness are references into panel.sliders, so the rows being searched are
        // those of the layout just made.
        EXPECT_EQ(canvas.Count(block, P().sliderTrack), 0) << int(tool);
        EXPECT_EQ(canvas.Count(block, P().sliderKnob), 0) << int(tool);
        // The hint's text in the first line.
        EXPECT_GT(canvas.Count(PixelRect{size.x0, size.y0, size.x1, size.y0 + 16}, P().textSecondary), 10)
            << int(tool);
        EXPECT_EQ(canvas.Count(hardness, P().surface), RectWidth(hardness) * RectHeight(hardness))
            << "a one-line hint leaves the Hardness row empty";
        EXPECT_EQ(canvas.At(800, hardness.y1 + 2), P().border);
    }
    // The check on an empty Hardness row holds only for a hint of one line, and this makes sure
    // that the text has no line break of its own.
    EXPECT_EQ(StringTable::Lookup("panel.wandHint").find(L'\n'), std::wstring::npos);
    panel.tool = ToolKind::Erase;
    // Goes back to a brush in the same panel, so the sliders must also return after having been
    // hidden.
    panel.LayoutPanel(kW, kH, 96);
    Paint();
    EXPECT_GT(canvas.Count(size, P().sliderTrack), 10) << "the brushes show their sliders";
}

TEST_P(PanelPaint, ThinIconStrokesGrowWithTheDpi) {
    const ColorRef ink = P().dark ? kIconInkDark : kIconInkLight;
    // The Erase icon's divider (a vertical ink line at cx - r / 3 beside the
    // amber part's outline), counted across the row through the icon's middle.
    auto dividerWidth = [&](unsigned dpi) {
        // The layout sets the panel's scale, so S(9) and the stroke widths follow the DPI while
        // the icon's box stays 100 x 100 with its centre at 50, 50.
        panel.LayoutPanel(kW, kH, dpi);
        Canvas c(200, 200);
        HdcFillRect(c.Dc(), RECT{0, 0, 200, 200}, COLORREF(P().surface));
        PaintToolIcon(panel, c.Dc(), 0, RECT{0, 0, 100, 100});
        const int r = panel.S(9);
        int n = 0;
        // Looks at nine columns around the divider. At 96 dpi r is 9, so the divider is expected
        // at 50 - 3 = 47 and columns 43 to 51 are counted.
        for (int x = 50 - r / 3 - 4; x <= 50 - r / 3 + 4; ++x) n += c.At(x, 50) == ink;
        return n;
    };
    // At 96 dpi the amber part's outline and the divider make two pixels; both grow.
    const int at96 = dividerWidth(96);
    EXPECT_EQ(at96, 2);
    EXPECT_GT(dividerWidth(144), at96);
}

TEST_P(PanelPaint, AHoveredOrDraggedKnobGrows) {
    const PanelSlider& tolerance = panel.sliders[kToleranceIndex];
    Paint();
    // The count at rest covers the filled part of the track as well as the knob, since both have
    // the same colour. The slider's value does not change between the three paints, so a
    // difference comes from the knob.
    const int rest = canvas.Count(tolerance.rect, P().sliderKnob);
    panel.hoverId = tolerance.id;
    Paint();
    const int hovered = canvas.Count(tolerance.rect, P().accent);
    // The hover is cleared so that the dragged state has to enlarge the knob by itself.
    panel.hoverId = 0;
    panel.dragSliderId = tolerance.id;
    Paint();
    const int dragged = canvas.Count(tolerance.rect, P().accent);
    // The knob's colour equals the accent: only its size can tell.
    EXPECT_GT(hovered, rest + 20);
    EXPECT_EQ(dragged, hovered);
}

TEST_P(PanelPaint, ToggleBoxShowsTheFlag) {
    panel.gradientAdapt = true;
    Paint();
    // The box is 16 pixels square at the row's left end, centred in its height: in a row 24 high
    // it would start 4 pixels down.
    auto boxOf = [](const PanelToggle& t) {
        const int top = t.rect.y0 + (RectHeight(t.rect) - 16) / 2;
        return PixelRect{t.rect.x0, top, t.rect.x0 + 16, top + 16};
    };
    const PixelRect on = boxOf(panel.toggles[0]);
    const PixelRect off = boxOf(panel.toggles[1]);
    // Three pixels in from the corner is inside the outline and clear of the check mark, so the
    // fill alone is read.
    EXPECT_EQ(canvas.At(on.x0 + 3, on.y0 + 3), P().accent);
    EXPECT_GT(canvas.Count(on, P().onAccent), 10);  // the check mark
    EXPECT_EQ(canvas.At(off.x0 + 3, off.y0 + 3), P().buttonFill);
    EXPECT_EQ(canvas.Count(off, P().accent), 0);
    EXPECT_EQ(canvas.At(off.x0, off.y0 + 8), P().border);
}

TEST_P(PanelPaint, StatusLineLinkIsFoundAtPaintTime) {
    StatusInputs in;
    in.hasImage = true;
    in.width = 1024;
    in.height = 768;
    SetStatusText(panel, in);
    Paint();
    // A copy and not a reference, because each Paint sets panel.zoomLinkRect anew and the old
    // place is still needed further down.
    const PixelRect link = panel.zoomLinkRect;
    ASSERT_FALSE(IsEmptyRect(link));
    EXPECT_GT(link.x0, panel.statusRect.x0);
    EXPECT_EQ(link.y0, panel.statusRect.y0);
    EXPECT_GT(canvas.Count(link, P().accent), 10);
    // The underline is drawn only while the link is hovered. The same pixel is therefore read
    // twice, before and after hoverId is set.
    const int underlineY = link.y1 - 3;
    EXPECT_NE(canvas.At((link.x0 + link.x1) / 2, underlineY), P().accent);

    panel.hoverId = ToInt(PanelItemId::ZoomLink);
    Paint();
    EXPECT_EQ(canvas.At((link.x0 + link.x1) / 2, underlineY), P().accent);

    panel.zoomLinkText = L"Zoom 250%";  // not in the text: plain line, nothing to click
    Paint();
    EXPECT_TRUE(IsEmptyRect(panel.zoomLinkRect));
    // hoverId still names the link here. Without a place in the text there is neither accent nor
    // underline, whatever the hover says.
    EXPECT_EQ(canvas.Count(panel.statusRect, P().accent), 0);
}

TEST_P(PanelPaint, LongLabelsAreClippedToTheirRectangles) {
    const std::wstring longText(60, L'W');
    // Set after the layout, which is not run again: the rectangles stay as they were and only the
    // drawing can keep the text inside them.
    panel.buttons[kOpenIndex].label = longText;  // as a long translation would give
    panel.toggles[0].label = longText + longText;
    panel.statusText = longText + longText + longText;
    Paint();
    const PixelRect& open = panel.buttons[kOpenIndex].rect;
    const PixelRect gap = {open.x1, open.y0, panel.buttons[kExportIndex].rect.x0, open.y1};
    // Each pixel between the two buttons must be plain surface, so a single stray one from the
    // label fails the test. The two checks below do the same from the right edge of the toggle and
    // of the status line to the window's edge.
    EXPECT_EQ(canvas.Count(gap, P().surface), RectWidth(gap) * RectHeight(gap));
    EXPECT_GT(canvas.Count(open, P().buttonText), 20);
    const PixelRect beyondToggle = {panel.toggles[0].rect.x1, panel.toggles[0].rect.y0, kW,
                                    panel.toggles[0].rect.y1};
    EXPECT_EQ(canvas.Count(beyondToggle, P().surface), RectWidth(beyondToggle) * RectHeight(beyondToggle));
    const PixelRect beyondStatus = {panel.statusRect.x1, panel.statusRect.y0, kW, panel.statusRect.y1};
    EXPECT_EQ(canvas.Count(beyondStatus, P().surface), RectWidth(beyondStatus) * RectHeight(beyondStatus));
}

TEST_P(PanelPaint, ToolAndToggleLabelsTakeASmallerStepOrTwoLinesRatherThanACutWord) {
    HDC dc = canvas.Dc();
    const ToolButton& tool = panel.toolButtons[1];
    const RECT oneLine = ToolLabelRoom(panel, tool, false);
    // The widest a one-line label may be on a tool button. The fits below are judged against the
    // same number that is passed to FitSmallLabel.
    const int room = ToolLabelFitWidth(panel, oneLine);
    // Measures with the font that the fit chose, so the checks rest on real text widths and not on
    // the fit's own word.
    auto width = [&](HFONT font, const std::wstring& text) {
        ScopedSelectObject sel(dc, font);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        return int(size.cx);
    };
    struct Case {
        std::wstring text;
        bool twoLines;
        bool smaller;  // than the small font
    };
    const Case cases[] = {
        {L"Hand", false, false},
        {L"Zauberstab", false, true},       // one long word: a smaller step
        {L"Pinsel zurück", true, true},  // two words that fit no single line
    };
    for (const Case& c : cases) {
        const LabelFit fit = FitSmallLabel(panel, dc, c.text, room, true);
        EXPECT_EQ(fit.twoLines, c.twoLines) << int(c.text.size());
        // A font handle other than the panel's small font stands for one of the smaller steps.
        EXPECT_EQ(fit.font != panel.smallFont.Get(), c.smaller) << int(c.text.size());
        if (!fit.twoLines) {
            EXPECT_LE(width(fit.font, c.text), room) << int(c.text.size());
        } else {
            // With two lines each word stands on its own line, so each has to fit by itself; the
            // whole text need not.
            for (const std::wstring word : {L"Pinsel", L"zurück"}) EXPECT_LE(width(fit.font, word), room);
        }
    }
    // A toggle never wraps: its row is one line high.
    const LabelFit toggle = FitSmallLabel(panel, dc, std::wstring(40, L'm') + L" m", 196, false);
    // The text has a space where it could break and is far too wide for 196 pixels, so it is the
    // last argument, false, that keeps it on one line.
    EXPECT_FALSE(toggle.twoLines);
}

TEST_P(PanelPaint, FontsFollowTheLastLayout) {
    Paint();
    ASSERT_TRUE(panel.labelFont);
    LOGFONTW lf = {};
    GetObjectW(panel.smallFont.Get(), sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -11);
    panel.LayoutPanel(1500, 1050, 144);
    // A layout drops the fonts and the next paint makes them for the new DPI. Between the two
    // there is no font to use, and a handle taken earlier is no longer good.
    EXPECT_FALSE(panel.labelFont);
    EXPECT_FALSE(panel.smallFont);
    Canvas big(1500, 1050);
    PaintPanel(panel, big.Dc(), 1500, 1050);
    GetObjectW(panel.labelFont.Get(), sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -19);
    EXPECT_EQ(std::wstring(lf.lfFaceName), L"Segoe UI");
    EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
}

// The last argument turns the parameter into the end of the test's name, such as Regions.../Light.
// GoogleTest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Themes, PanelPaint,
                         ::testing::Values(ThemeCase{"Light", LightPalette}, ThemeCase{"Dark", DarkPalette}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The tooltip window and the mouse glue, on real windows.

HWND MakeHostWindow() {
    // Registered once for the whole run, when the first window is made. A second registration
    // under the same name would fail.
    static const bool registered = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ChromeTestHost";
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    HWND w = CreateWindowExW(0, L"ChromeTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 1000, 700,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(w);
    // The focus is put on the host so that the tooltip test can show that it stays there.
    SetFocus(w);
    return w;
}

// Handles what is waiting in the queue without blocking. The limit of 1000 ends the loop even if
// handling one message keeps producing another, as a window that does not validate its paint area
// would.
void PumpPending() {
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

TEST(Tooltip, ShowsWithoutFocusLetsClicksThroughAndRepaintsOnlyOnChange) {
    HWND host = MakeHostWindow();
    // The tooltip draws with the handle it is given, so the font has to live as long as the
    // tooltip may be painted.
    ScopedFont font(CreateUiFont(UiFont::Label, 96));
    ShowTooltip(host, 300, 300, 200, 26, L"Wand help", font.Get(), 8, 5);
    const TooltipState& tip = CurrentTooltip();
    ASSERT_NE(tip.window, nullptr);
    EXPECT_TRUE(tip.visible);
    EXPECT_TRUE(IsWindowVisible(tip.window));
    wchar_t cls[64] = {};
    GetClassNameW(tip.window, cls, 64);
    EXPECT_STREQ(cls, L"QuillfenTip");
    const LONG_PTR ex = GetWindowLongPtrW(tip.window, GWL_EXSTYLE);
    for (LONG_PTR bit : {LONG_PTR(WS_EX_NOACTIVATE), LONG_PTR(WS_EX_TOOLWINDOW), LONG_PTR(WS_EX_TRANSPARENT),
                         LONG_PTR(WS_EX_TOPMOST)})
        EXPECT_TRUE(ex & bit) << bit;
    EXPECT_EQ(GetFocus(), host);
    // HTTRANSPARENT makes Windows look for the target among the windows of the same thread
    // underneath, which is how a click reaches what the tooltip covers.
    EXPECT_EQ(SendMessageW(tip.window, WM_NCHITTEST, 0, MAKELPARAM(310, 310)), HTTRANSPARENT);
    RECT wr = {};
    GetWindowRect(tip.window, &wr);
    // The host stands at 50, 50, yet the tooltip's left edge is exactly 300: ShowTooltip takes
    // screen coordinates, not positions within the host.
    EXPECT_EQ(wr.left, 300);
    EXPECT_EQ(wr.right - wr.left, 200);

    // Has the pending paint done now, so the update area is empty and whatever appears in it later
    // comes from the calls below.
    UpdateWindow(tip.window);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(tip.window, &update, FALSE));
    ShowTooltip(host, 300, 300, 200, 26, L"Wand help", font.Get(), 8, 5);
    EXPECT_FALSE(GetUpdateRect(tip.window, &update, FALSE)) << "unchanged: no repaint";
    ShowTooltip(host, 300, 300, 200, 26, L"Other help", font.Get(), 8, 5);
    EXPECT_TRUE(GetUpdateRect(tip.window, &update, FALSE)) << "new text: repaint";

    // Its colours are fixed, whatever the theme.
    Canvas c(200, 26);
    // Asks the window to paint itself into the canvas's DC, so the pixels can be read without
    // depending on what is on the screen.
    SendMessageW(tip.window, WM_PRINTCLIENT, WPARAM(c.Dc()), PRF_CLIENT);
    EXPECT_EQ(c.At(0, 0), kTooltipOutline);
    EXPECT_EQ(c.At(199, 25), kTooltipOutline);
    EXPECT_EQ(c.At(3, 3), kTooltipFill);
    const PixelRect inner = {1, 1, 199, 25};
    // The inner area is 198 x 24, 4752 pixels. Fewer in the fill colour means that something was
    // drawn over it.
    EXPECT_LT(c.Count(inner, kTooltipFill), RectWidth(inner) * RectHeight(inner)) << "the text is drawn";

    HideTooltip();
    EXPECT_FALSE(CurrentTooltip().visible);
    EXPECT_FALSE(IsWindowVisible(tip.window));
    DestroyWindow(host);
    PumpPending();
}

TEST(Tooltip, HoveringTheWandShowsItAndLeavingOrAnotherItemHidesIt) {
    HWND host = MakeHostWindow();
    SidePanel panel;
    panel.LayoutPanel(kW, kH, 96);
    bool tracking = false;
    LRESULT result = 0;
    // Sends a move to the middle of an item. The real pointer stays where it is, and the result of
    // the call is not looked at.
    auto moveTo = [&](const PixelRect& r) {
        HandlePanelMouseMessage(panel, host, WM_MOUSEMOVE, 0, MAKELPARAM((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2),
                                tracking, result);
    };
    // A reference into the panel, so it follows each new layout. That lets the later moveTo(wand)
    // calls still hit the button.
    const PixelRect& wand = panel.toolButtons[int(ToolKind::Wand)].rect;
    moveTo(wand);
    EXPECT_TRUE(CurrentTooltip().visible);
    EXPECT_EQ(CurrentTooltip().text, StringTable::Lookup("tooltip.wand"));
    EXPECT_EQ(CurrentTooltip().padX, 8);
    EXPECT_EQ(CurrentTooltip().font, panel.labelFont.Get());
    HandlePanelMouseMessage(panel, host, WM_MOUSELEAVE, 0, 0, tracking, result);

    // A new layout makes new fonts: the box on show takes them (and their size)
    // at once, instead of drawing on with a deleted one.
    panel.LayoutPanel(kW, kH, 144);
    moveTo(panel.toolButtons[int(ToolKind::Wand)].rect);
    ASSERT_TRUE(CurrentTooltip().visible);
    // The padding scales with the layout: 8 at 96 dpi becomes 12 at 144.
    EXPECT_EQ(CurrentTooltip().padX, 12);
    const int tallAt144 = CurrentTooltip().height;
    // No mouse message comes between this call and the checks, so the box that is already showing
    // must be updated by the layout itself.
    LayoutPanelFor(panel, host);  // the host's 96 dpi
    EXPECT_TRUE(CurrentTooltip().visible);
    EXPECT_EQ(CurrentTooltip().padX, 8);
    EXPECT_LT(CurrentTooltip().height, tallAt144);
    EXPECT_EQ(CurrentTooltip().font, panel.labelFont.Get());
    // LayoutPanelFor works from the host, whose client area is smaller than 1000 x 700 because of
    // its frame. This returns to the fixed size used in the rest of the test.
    panel.LayoutPanel(kW, kH, 96);
    HandlePanelMouseMessage(panel, host, WM_MOUSELEAVE, 0, 0, tracking, result);
    EXPECT_FALSE(CurrentTooltip().visible);

    moveTo(wand);
    EXPECT_TRUE(CurrentTooltip().visible);
    // The Hand tool has no tooltip, so moving onto it must hide the Wand's without the mouse
    // leaving the panel first.
    moveTo(panel.toolButtons[int(ToolKind::Hand)].rect);
    EXPECT_FALSE(CurrentTooltip().visible);

    // The mouse entering the canvas hides it as well.
    moveTo(wand);
    // The result says whether something was hovered. It clears the hover, so a second call has
    // nothing left to do.
    EXPECT_TRUE(LeavePanel(panel));
    EXPECT_FALSE(CurrentTooltip().visible);
    EXPECT_FALSE(LeavePanel(panel)) << "nothing was hovered any more";

    // Auto Remove explains itself and names its shortcut.
    panel.hasImage = true;
    moveTo(panel.buttons[kAutoRemoveIndex].rect);
    EXPECT_TRUE(CurrentTooltip().visible);
    EXPECT_EQ(CurrentTooltip().text, StringTable::Lookup("tooltip.autoRemove"));
    EXPECT_NE(CurrentTooltip().text.find(L"Ctrl+Enter"), std::wstring::npos);
    EXPECT_TRUE(LeavePanel(panel));

    // Grow / shrink says which way is which; the backdrop button names its key.
    moveTo(panel.sliders[kGrowIndex].rect);
    EXPECT_TRUE(CurrentTooltip().visible);
    EXPECT_EQ(CurrentTooltip().text, StringTable::Lookup("tooltip.grow"));
    moveTo(panel.buttons[kBackdropIndex].rect);
    EXPECT_TRUE(CurrentTooltip().visible);
    EXPECT_EQ(CurrentTooltip().text, L"Backdrop (B)");
    EXPECT_TRUE(LeavePanel(panel));

    // Painting only paints: a hovered Wand on a paint shows nothing.
    Canvas canvas(kW, kH);
    // Set directly and not through a mouse message, so nothing but the paint could bring the
    // tooltip up.
    panel.hoverId = ToInt(PanelItemId::WandTool);
    PaintPanel(panel, canvas.Dc(), kW, kH);
    EXPECT_FALSE(CurrentTooltip().visible);
    DestroyWindow(host);
    PumpPending();
}

struct Recorded {
    int id;
    float value;
};

TEST(PanelMouseMessages, SliderDragCapturesAndCancelModeEndsIt) {
    HWND host = MakeHostWindow();
    SidePanel panel;
    panel.LayoutPanel(kW, kH, 96);
    std::vector<Recorded> actions;
    // Keeps each action with its value, so the test can check both that one came and that none
    // came.
    panel.onAction = [&](int id, float v) { actions.push_back({id, v}); };
    bool tracking = false;
    LRESULT result = 0;
    const PixelRect& r = panel.sliders[kToleranceIndex].rect;
    const int y = (r.y0 + r.y1) / 2;

    EXPECT_TRUE(HandlePanelMouseMessage(panel, host, WM_MOUSEMOVE, 0, MAKELPARAM(r.x0 + 5, y), tracking, result));
    // The first move starts the tracking of the mouse leaving, which the flag remembers.
    // WM_MOUSELEAVE at the end clears it, so the next move would start it again.
    EXPECT_TRUE(tracking);
    EXPECT_TRUE(HandlePanelMouseMessage(panel, host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.x0 + 5, y), tracking,
                                        result));
    EXPECT_EQ(GetCapture(), host);
    // Beyond the window's left edge: signed coordinates, clamped to the minimum.
    EXPECT_TRUE(HandlePanelMouseMessage(panel, host, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-40, y), tracking, result));
    // Mouse coordinates are signed 16-bit halves of the LPARAM. Read as unsigned, -40 would be
    // 65496 and would drag the value to the maximum instead of 0.
    EXPECT_EQ(panel.toleranceValue, 0.0f);
    // Counted before the cancel and compared after the move and the release, so the cancel itself
    // may not report an action either.
    const size_t before = actions.size();
    EXPECT_TRUE(HandlePanelMouseMessage(panel, host, WM_CANCELMODE, 0, 0, tracking, result));
    EXPECT_NE(GetCapture(), host);
    EXPECT_EQ(panel.dragSliderId, 0);
    // Near the slider's right end: were the drag still going on, this move would raise the value
    // from 0 almost to the maximum.
    HandlePanelMouseMessage(panel, host, WM_MOUSEMOVE, 0, MAKELPARAM(r.x1 - 3, y), tracking, result);
    EXPECT_FALSE(HandlePanelMouseMessage(panel, host, WM_LBUTTONUP, 0, MAKELPARAM(r.x1 - 3, y), tracking, result));
    EXPECT_EQ(actions.size(), before);
    EXPECT_EQ(panel.toleranceValue, 0.0f);

    // A press on nothing is left to the default handling; buttons take no capture.
    EXPECT_FALSE(HandlePanelMouseMessage(panel, host, WM_LBUTTONDOWN, 0, MAKELPARAM(400, 400), tracking, result));
    const PixelRect& open = panel.buttons[kOpenIndex].rect;
    EXPECT_TRUE(HandlePanelMouseMessage(panel, host, WM_LBUTTONDOWN, 0, MAKELPARAM(open.x0 + 2, open.y0 + 2),
                                        tracking, result));
    EXPECT_NE(GetCapture(), host);
    // A button acts on the release over the same button it was pressed on, so the action is looked
    // for only after this message.
    EXPECT_TRUE(HandlePanelMouseMessage(panel, host, WM_LBUTTONUP, 0, MAKELPARAM(open.x0 + 2, open.y0 + 2),
                                        tracking, result));
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back().id, 1);

    EXPECT_TRUE(HandlePanelMouseMessage(panel, host, WM_MOUSELEAVE, 0, 0, tracking, result));
    EXPECT_FALSE(tracking);
    DestroyWindow(host);
    PumpPending();
}

TEST(PanelMouseMessages, HandCursorOnlyOverTheZoomLink) {
    HWND host = MakeHostWindow();
    SidePanel panel;
    // The panel has no layout here. WM_SETCURSOR goes by hoverId alone, which the test sets
    // itself.
    bool tracking = true;
    LRESULT result = 0;
    EXPECT_FALSE(HandlePanelMouseMessage(panel, host, WM_SETCURSOR, WPARAM(host), HTCLIENT, tracking, result));
    panel.hoverId = ToInt(PanelItemId::ZoomLink);
    EXPECT_TRUE(HandlePanelMouseMessage(panel, host, WM_SETCURSOR, WPARAM(host), HTCLIENT, tracking, result));
    // TRUE as the message's result tells Windows that the cursor is set; otherwise the default
    // handling would put the class's cursor back.
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    // WPARAM names the window under the pointer. When that is not the host the message is left
    // alone, even though the link is still marked as hovered.
    EXPECT_FALSE(HandlePanelMouseMessage(panel, host, WM_SETCURSOR, WPARAM(nullptr), HTCLIENT, tracking, result));
    DestroyWindow(host);
    PumpPending();
}

TEST(PanelRelayout, FollowsTheClientSizeAndMovesTheCanvas) {
    HWND host = MakeHostWindow();
    HWND child = CreateWindowExW(0, L"ChromeTestHost", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, host, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    SidePanel panel;
    Relayout(panel, host, child);
    RECT client = {};
    GetClientRect(host, &client);
    // Taken from the client area and not from the window's 1000 x 700, since the frame and the
    // title bar take their share. The 244 is the side panel's width at 96 dpi.
    EXPECT_EQ(panel.canvasRect.x1, client.right - 244);
    RECT cr = {};
    GetWindowRect(child, &cr);
    // GetWindowRect gives screen coordinates. The rectangle is converted as two points, its top
    // left and bottom right corners, so that it can be compared with the host's client area.
    MapWindowPoints(HWND_DESKTOP, host, reinterpret_cast<POINT*>(&cr), 2);
    EXPECT_EQ(cr.left, 64);
    EXPECT_EQ(cr.top, 44);
    EXPECT_EQ(cr.right, client.right - 244);
    EXPECT_EQ(cr.bottom, client.bottom - 28);
    Relayout(panel, nullptr, nullptr);  // no window: nothing happens
    // Destroying the host destroys the child window with it.
    DestroyWindow(host);
    PumpPending();
}

}  // namespace
