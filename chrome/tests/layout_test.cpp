/*
 * Checks the rectangles that LayoutPanel gives a SidePanel for a window size and dpi, along with
 * the ids, labels and value ranges of its records. For the worked examples a RectCase names one
 * rectangle and its expected edges, RectOf fetches it from the panel, and ExpectLayout does one
 * layout and compares the list. Other tests lay out two panels and compare them, which shows what
 * a tool change or a resize may move. Text widths matter in the last test, which sets measureLabel
 * before the layout.
 */
#include <gtest/gtest.h>

#include <string>

#include "chrome/side_panel.h"

namespace {

// One selector is in use per case: either field is set, or one index is 0 or more while the others
// are -1. The builders below keep to this.
struct RectCase {
    const char* what;
    PixelRect SidePanel::*field;  // a rectangle field of the panel, or null
    int buttonIndex;              // else a record: button, tool, slider or toggle index
    int toolIndex;
    int sliderIndex;
    int toggleIndex;
    PixelRect expected;
};

// The selectors are tried in order and the toggle is the fallback without a check of its own, so a
// case with nothing else set must carry a valid toggleIndex.
PixelRect RectOf(const SidePanel& p, const RectCase& c) {
    if (c.field) return p.*c.field;
    if (c.buttonIndex >= 0) return p.buttons[c.buttonIndex].rect;
    if (c.toolIndex >= 0) return p.toolButtons[c.toolIndex].rect;
    if (c.sliderIndex >= 0) return p.sliders[c.sliderIndex].rect;
    return p.toggles[c.toggleIndex].rect;
}

// A pointer to member lets the case name a rectangle before there is a panel to read it from.
RectCase Field(const char* what, PixelRect SidePanel::*f, PixelRect r) { return {what, f, -1, -1, -1, -1, r}; }
RectCase Button(const char* what, int i, PixelRect r) { return {what, nullptr, i, -1, -1, -1, r}; }
RectCase Tool(const char* what, int i, PixelRect r) { return {what, nullptr, -1, i, -1, -1, r}; }
RectCase Slider(const char* what, int i, PixelRect r) { return {what, nullptr, -1, -1, i, -1, r}; }
RectCase Toggle(const char* what, int i, PixelRect r) { return {what, nullptr, -1, -1, -1, i, r}; }

// The panel is new for each call, so these cases see its default tool and unmeasured labels.
// EXPECT carries on after a mismatch, and one run lists the wrong rectangles together.
void ExpectLayout(int w, int h, unsigned dpi, std::initializer_list<RectCase> cases) {
    SidePanel p;
    p.LayoutPanel(w, h, dpi);
    for (const RectCase& c : cases) {
        PixelRect r = RectOf(p, c);
        EXPECT_EQ(r, c.expected) << c.what << " at " << dpi << " dpi: got (" << r.x0 << ", " << r.y0 << ", "
                                 << r.x1 << ", " << r.y1 << ")";
    }
}

TEST(PanelLayout, WorkedExampleAt96Dpi) {
    // The left group adds up from the margin: 8 + 88 = 96 for Open, a gap of 6, then 102 + 104 =
    // 206 for Export. Undo follows Revert after 6 + 8, at 408. Menu is measured from the right
    // instead, ending at 1000 - 8 = 992. Toggles repeat every 24 pixels, so the fourth is at 356 +
    // 3 * 24 = 428.
    ExpectLayout(1000, 700, 96, {
        Button("Open", kOpenIndex, {8, 8, 96, 36}),
        Button("Export", kExportIndex, {102, 8, 206, 36}),
        Button("Close", kCloseIndex, {212, 8, 300, 36}),
        Button("Revert", kRevertIndex, {306, 8, 394, 36}),
        Button("Undo", kUndoIndex, {408, 8, 444, 36}),
        Button("Redo", kRedoIndex, {448, 8, 484, 36}),
        Button("Backdrop", kBackdropIndex, {876, 8, 912, 36}),
        Button("Theme", kThemeIndex, {916, 8, 952, 36}),
        Button("Menu", kMenuIndex, {956, 8, 992, 36}),
        Tool("Erase", 0, {6, 52, 58, 110}),
        Tool("Restore", 1, {6, 116, 58, 174}),
        Tool("Wand", 2, {6, 180, 58, 238}),
        Tool("Hand", 3, {6, 244, 58, 302}),
        Field("Tool Options", &SidePanel::toolOptionsHeaderRect, {768, 56, 988, 74}),
        Slider("Size", kSizeIndex, {768, 80, 988, 126}),
        Slider("Hardness", kHardnessIndex, {768, 130, 988, 176}),
        Field("Auto Background", &SidePanel::autoBackgroundHeaderRect, {768, 182, 988, 200}),
        Slider("Tolerance", kToleranceIndex, {768, 206, 988, 252}),
        Slider("Feather", kFeatherIndex, {768, 256, 988, 302}),
        Slider("Grow / shrink", kGrowIndex, {768, 306, 988, 352}),
        Toggle("first toggle", 0, {768, 356, 988, 378}),
        Toggle("fourth toggle", 3, {768, 428, 988, 450}),
        Toggle("last toggle", 6, {768, 500, 988, 522}),
        Button("Auto Remove", kAutoRemoveIndex, {768, 528, 988, 568}),
        Button("Restore defaults", kRestoreDefaultsIndex, {768, 634, 988, 664}),
        Field("status", &SidePanel::statusRect, {8, 676, 992, 696}),
        Field("canvas", &SidePanel::canvasRect, {64, 44, 756, 672}),
    });
}

TEST(PanelLayout, WorkedExampleAt144Dpi) {
    // The window and the edges are 1.5 times those at 96 dpi. The design numbers are even, so
    // nothing is rounded: 102 becomes 153 and 634 becomes 951.
    ExpectLayout(1500, 1050, 144, {
        Button("Open", kOpenIndex, {12, 12, 144, 54}),
        Button("Export", kExportIndex, {153, 12, 309, 54}),
        Button("Undo", kUndoIndex, {612, 12, 666, 54}),
        Button("Theme", kThemeIndex, {1374, 12, 1428, 54}),
        Tool("Erase", 0, {9, 78, 87, 165}),
        Slider("Size", kSizeIndex, {1152, 120, 1482, 189}),
        Slider("Grow / shrink", kGrowIndex, {1152, 459, 1482, 528}),
        Toggle("first toggle", 0, {1152, 534, 1482, 567}),
        Button("Auto Remove", kAutoRemoveIndex, {1152, 792, 1482, 852}),
        Button("Restore defaults", kRestoreDefaultsIndex, {1152, 951, 1482, 996}),
        Field("status", &SidePanel::statusRect, {12, 1014, 1488, 1044}),
        Field("canvas", &SidePanel::canvasRect, {96, 66, 1134, 1008}),
    });
}

// At 120 dpi (x1.25) positions are sums of separately scaled distances:
// Export's left is S(6) + S(8) + S(88) = 7 + 10 + 110, Redo's is Undo's + S(36) + S(4)
// = 508 + 45 + 5, the theme button's is W - S(4) - 2 S(36) - S(8) = 1200 - 5 - 90 - 10.
TEST(PanelLayout, ScalesEachDistanceSeparatelyAt120Dpi) {
    // Fractions are dropped at each distance: the 18 high header would be 22.5 and is 22, from 70
    // to 92. Scaling Redo's finished position of 448 would give 560 instead of the expected 558.
    ExpectLayout(1200, 900, 120, {
        Button("Open", kOpenIndex, {10, 10, 120, 45}),
        Button("Export", kExportIndex, {127, 10, 257, 45}),
        Button("Close", kCloseIndex, {264, 10, 374, 45}),
        Button("Revert", kRevertIndex, {381, 10, 491, 45}),
        Button("Undo", kUndoIndex, {508, 10, 553, 45}),
        Button("Redo", kRedoIndex, {558, 10, 603, 45}),
        Button("Menu", kMenuIndex, {1145, 10, 1190, 45}),
        Button("Theme", kThemeIndex, {1095, 10, 1140, 45}),
        Tool("Restore", 1, {7, 144, 73, 216}),
        Field("Tool Options", &SidePanel::toolOptionsHeaderRect, {910, 70, 1185, 92}),
        Field("status", &SidePanel::statusRect, {10, 870, 1190, 895}),
    });
}

// The smallest window (760 x 720 design units, less a caption and frame of
// 40) still holds the whole column above Restore defaults.
TEST(PanelLayout, ColumnFitsAboveRestoreDefaultsInTheSmallestWindow) {
    for (unsigned dpi : {96u, 120u, 144u, 168u, 192u}) {
        SidePanel p;
        p.LayoutPanel(ScaleByDpi(dpi, 760), ScaleByDpi(dpi, 720 - 40), dpi);
        // At 96 dpi the height is 680, which puts Restore defaults at 680 - 66 = 614, below the
        // end of Auto Remove at 568. The other scales are tried because dropped fractions add up
        // differently.
        EXPECT_LE(p.buttons[kAutoRemoveIndex].rect.y1, p.buttons[kRestoreDefaultsIndex].rect.y0) << dpi;
        EXPECT_LE(p.toggles[kToggleCount - 1].rect.y1, p.buttons[kAutoRemoveIndex].rect.y0) << dpi;
    }
}

TEST(PanelLayout, HiddenBrushSlidersKeepTheirSpace) {
    SidePanel a, b;
    // The first panel keeps its default tool, for which the brush sliders show; with the wand they
    // are hidden.
    b.tool = ToolKind::Wand;
    a.LayoutPanel(1000, 700, 96);
    b.LayoutPanel(1000, 700, 96);
    EXPECT_TRUE(a.sliders[kSizeIndex].visible);
    EXPECT_TRUE(a.sliders[kHardnessIndex].visible);
    EXPECT_FALSE(b.sliders[kSizeIndex].visible);
    EXPECT_FALSE(b.sliders[kHardnessIndex].visible);
    EXPECT_TRUE(b.sliders[kToleranceIndex].visible);
    // Equal rectangles below the hidden sliders mean that a tool change does not make the rest of
    // the column jump.
    EXPECT_EQ(a.autoBackgroundHeaderRect, b.autoBackgroundHeaderRect);
    EXPECT_EQ(a.sliders[kToleranceIndex].rect, b.sliders[kToleranceIndex].rect);
    EXPECT_EQ(a.buttons[kAutoRemoveIndex].rect, b.buttons[kAutoRemoveIndex].rect);

    b.tool = ToolKind::Restore;
    // The visible flags are worked out during layout, so the new tool has no effect on them until
    // this call.
    b.LayoutPanel(1000, 700, 96);
    EXPECT_TRUE(b.sliders[kSizeIndex].visible);
}

TEST(PanelLayout, ResizeMovesOnlyTheRightAndBottomAnchoredItems) {
    SidePanel a, b;
    a.LayoutPanel(1000, 700, 96);
    b.LayoutPanel(1300, 900, 96);
    for (int i : {int(kOpenIndex), int(kExportIndex), int(kCloseIndex), int(kRevertIndex), int(kUndoIndex),
                  int(kRedoIndex)})
        EXPECT_EQ(a.buttons[i].rect, b.buttons[i].rect) << i;
    for (int i = 0; i < kToolCount; ++i) EXPECT_EQ(a.toolButtons[i].rect, b.toolButtons[i].rect);
    // Menu keeps its distance from the right edge and so moves by the full 300 gained in width.
    EXPECT_EQ(b.buttons[kMenuIndex].rect.x0 - a.buttons[kMenuIndex].rect.x0, 300);
    EXPECT_EQ(b.buttons[kRestoreDefaultsIndex].rect.y0 - a.buttons[kRestoreDefaultsIndex].rect.y0, 200);
    // Auto Remove belongs to the column that is stacked from the top, so the added height leaves
    // its y0 alone.
    EXPECT_EQ(b.buttons[kAutoRemoveIndex].rect.y0, a.buttons[kAutoRemoveIndex].rect.y0);
}

TEST(PanelLayout, RecordsCarryIdsLabelsAndRanges) {
    SidePanel p;
    p.LayoutPanel(1000, 700, 96);
    // Listed in index order, where the ids jump: 24 follows 3 and 30 follows 5. An id cannot be
    // worked out from a button's index, unlike for the tools, which are 8 plus theirs.
    const int buttonIds[kButtonCount] = {1, 2, 3, 24, 4, 5, 30, 6, 7, 17, 25};
    for (int i = 0; i < kButtonCount; ++i) EXPECT_EQ(p.buttons[i].id, buttonIds[i]);
    const int toggleIds[kToggleCount] = {16, 18, 19, 20, 21, 22, 23};
    for (int i = 0; i < kToggleCount; ++i) EXPECT_EQ(p.toggles[i].id, toggleIds[i]);
    for (int i = 0; i < kToolCount; ++i) {
        EXPECT_EQ(p.toolButtons[i].id, 8 + i);
        EXPECT_EQ(p.toolButtons[i].toolIndex, i);
    }
    EXPECT_EQ(p.buttons[kExportIndex].label, L"Export PNG");
    EXPECT_EQ(p.buttons[kRevertIndex].label, L"Revert");
    // The label is empty, so nothing measured from text can widen this button.
    EXPECT_TRUE(p.buttons[kUndoIndex].label.empty());
    EXPECT_EQ(p.toggles[1].label, L"Perceptual tolerance (OKLab)");
    EXPECT_EQ(p.toolOptionsTitle, L"Tool Options");
    EXPECT_EQ(p.autoBackgroundTitle, L"Auto Background");

    struct { int index; int id; float lo, hi, initial; } sliders[] = {
        {kSizeIndex, 12, 1, 200, 32}, {kHardnessIndex, 13, 0, 100, 80},
        {kToleranceIndex, 14, 0, 255, 32}, {kFeatherIndex, 15, 0, 5, 1}, {kGrowIndex, 29, -5, 5, 0}};
    for (auto& c : sliders) {
        const PanelSlider& s = p.sliders[c.index];
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.minValue, c.lo);
        EXPECT_EQ(s.maxValue, c.hi);
        EXPECT_EQ(p.ValueOf(s), c.initial);
    }
    // The records refer to the panel's own fields.
    p.featherValue = 4.5f;
    EXPECT_EQ(p.ValueOf(p.sliders[kFeatherIndex]), 4.5f);
    p.cleanFringe = true;
    EXPECT_TRUE(p.FlagOf(p.toggles[3]));
    EXPECT_TRUE(p.FlagOf(p.toggles[4]));  // despeckle starts on
    EXPECT_FALSE(p.FlagOf(p.toggles[0]));
}

TEST(PanelLayout, RegionsFrameTheCanvasTheLayoutPlaces) {
    struct Case {
        int w, h;
        unsigned dpi;
        PixelRect toolbar, column, side, status;
    };
    // The regions share their edges and, with the canvas, cover the window without a gap or an
    // overlap: at 96 dpi the middle band splits at 64 and 756, between 44 and 672.
    const Case cases[] = {
        {1000, 700, 96, {0, 0, 1000, 44}, {0, 44, 64, 672}, {756, 44, 1000, 672}, {0, 672, 1000, 700}},
        {1500, 1050, 144, {0, 0, 1500, 66}, {0, 66, 96, 1008}, {1134, 66, 1500, 1008}, {0, 1008, 1500, 1050}},
    };
    for (const Case& c : cases) {
        const ChromeRegions r = ChromeRegionsFor(c.w, c.h, c.dpi);
        EXPECT_EQ(r.toolbar, c.toolbar) << c.dpi;
        EXPECT_EQ(r.toolColumn, c.column) << c.dpi;
        EXPECT_EQ(r.sidePanel, c.side) << c.dpi;
        EXPECT_EQ(r.statusLine, c.status) << c.dpi;
        SidePanel p;
        p.LayoutPanel(c.w, c.h, c.dpi);
        // ChromeRegionsFor and LayoutPanel are asked separately, so this catches a change made to
        // one and not the other.
        EXPECT_EQ(r.canvas, p.canvasRect) << c.dpi;
        EXPECT_EQ(r.canvas, (PixelRect{c.column.x1, c.toolbar.y1, c.side.x0, c.status.y0})) << c.dpi;
    }
}

}  // namespace

namespace {

TEST(PanelLayout, ToolbarButtonsGrowToFitTheirTextAndTheGroupMovesOn) {
    // 7 pixels per character stands in for the label font; Revert's text is
    // given as a length, as if translated.
    struct Case {
        unsigned dpi;
        int revertChars;
        PixelRect revertRect, undoRect, redoRect;
    };
    const Case cases[] = {
        // 6 * 7 + 2 * 12 = 66 < 88: the design width stays.
        {96, 6, {306, 8, 394, 36}, {408, 8, 444, 36}, {448, 8, 484, 36}},
        // 12 * 7 + 24 = 108: 20 pixels wider, Undo and Redo follow.
        {96, 12, {306, 8, 414, 36}, {428, 8, 464, 36}, {468, 8, 504, 36}},
        // At 144 dpi the padding is S(12) = 18 a side: 84 + 36 = 120 < 132 stays,
        // 98 + 36 = 134 grows.
        {144, 12, {459, 12, 591, 54}, {612, 12, 666, 54}, {672, 12, 726, 54}},
        {144, 14, {459, 12, 593, 54}, {614, 12, 668, 54}, {674, 12, 728, 54}},
    };
    for (const Case& c : cases) {
        SidePanel p;
        // Has to be set before LayoutPanel, which calls it while placing the toolbar.
        p.measureLabel = [&](const std::wstring& text) {
            // Labels other than Revert count their real characters. Export PNG has 10, so 70 + 24
            // = 94 stays under its design width of 104.
            return (text == L"Revert" ? c.revertChars : int(text.size())) * 7;
        };
        p.LayoutPanel(ScaleByDpi(c.dpi, 1000), ScaleByDpi(c.dpi, 700), c.dpi);
        EXPECT_EQ(p.buttons[kRevertIndex].rect, c.revertRect) << c.dpi << " " << c.revertChars;
        // Undo keeps its distance from the edge of Revert: 414 + 14 = 428 in the second case, and
        // 593 + 21 = 614 in the last.
        EXPECT_EQ(p.buttons[kUndoIndex].rect, c.undoRect) << c.dpi << " " << c.revertChars;
        EXPECT_EQ(p.buttons[kRedoIndex].rect, c.redoRect) << c.dpi << " " << c.revertChars;
        // The design widths stay the least: short English labels keep the worked example.
        EXPECT_EQ(RectWidth(p.buttons[kOpenIndex].rect), ScaleByDpi(c.dpi, 88));
        EXPECT_EQ(RectWidth(p.buttons[kExportIndex].rect), ScaleByDpi(c.dpi, 104));
    }
}

}  // namespace
