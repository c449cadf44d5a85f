/*
 * Drives a SidePanel with mouse positions, slider steps and changed flags, and compares its state
 * with the id and value pairs it passes to onAction. The fixture lays the panel out first, because
 * the hit rectangles come from LayoutPanel. A press records itself in pressedId, or in
 * dragSliderId for a slider, whose value changes at once and again with the moves that follow. The
 * release ends either state and, for a button or toggle, may report the id. The expected ids are
 * written as plain numbers, so renumbering an item shows up here.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "chrome/side_panel.h"

namespace {

struct Action {
    int id;
    float value;
    bool operator==(const Action&) const = default;
};

// A laid-out panel at 96 dpi, 1000 x 700, with an image open, recording its actions.
class PanelInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Without an image Export, Close, Revert and Auto Remove are disabled, and clicks on them
        // would report nothing.
        panel.hasImage = true;
        panel.LayoutPanel(1000, 700, 96);
        panel.onAction = [this](int id, float value) { actions.push_back({id, value}); };
    }
    static int MidX(const PixelRect& r) { return (r.x0 + r.x1) / 2; }
    static int MidY(const PixelRect& r) { return (r.y0 + r.y1) / 2; }
    // Passing the same rectangle twice makes a plain click; two different ones make a press that
    // is released elsewhere. No move is sent in between.
    void Click(const PixelRect& down, const PixelRect& up) {
        panel.PanelMouseDown(MidX(down), MidY(down));
        panel.PanelMouseUp(MidX(up), MidY(up));
    }

    SidePanel panel;
    std::vector<Action> actions;
};

TEST_F(PanelInput, ReleaseOverTheSameItemFiresItsId) {
    struct {
        const char* what;
        PixelRect rect;
        int id;
    } cases[] = {
        {"Open", panel.buttons[kOpenIndex].rect, 1},
        {"Revert", panel.buttons[kRevertIndex].rect, 24},
        {"Menu", panel.buttons[kMenuIndex].rect, 7},
        {"Auto Remove", panel.buttons[kAutoRemoveIndex].rect, 17},
        {"Restore defaults", panel.buttons[kRestoreDefaultsIndex].rect, 25},
        {"Wand tool", panel.toolButtons[2].rect, 10},
        {"Multi-color toggle", panel.toggles[6].rect, 23},
    };
    for (auto& c : cases) {
        // Cleared for each case so that the comparison also catches a click that reports twice.
        actions.clear();
        Click(c.rect, c.rect);
        EXPECT_EQ(actions, (std::vector<Action>{{c.id, 0}})) << c.what;
        EXPECT_EQ(panel.pressedId, 0) << c.what;
    }
}

TEST_F(PanelInput, TogglesFireWhereverTheReleaseHappensButButtonsOnlyOverThemselves) {
    // The toggle under the press reports its id 16, and Open, under the release, adds nothing.
    Click(panel.toggles[0].rect, panel.buttons[kOpenIndex].rect);
    EXPECT_EQ(actions, (std::vector<Action>{{16, 0}}));
    // The panel reports; the shell flips the flag.
    EXPECT_FALSE(panel.gradientAdapt);

    actions.clear();
    Click(panel.buttons[kOpenIndex].rect, panel.toggles[0].rect);
    Click(panel.toolButtons[0].rect, panel.toolButtons[1].rect);
    panel.PanelMouseDown(MidX(panel.buttons[kCloseIndex].rect), MidY(panel.buttons[kCloseIndex].rect));
    // A release can arrive from outside the window while the mouse is captured, so such
    // coordinates must be accepted and match no item.
    panel.PanelMouseUp(-50, 5000);
    EXPECT_TRUE(actions.empty());
}

TEST_F(PanelInput, DisabledButtonsAreNeitherPressedNorHovered) {
    panel.hasImage = false;  // Undo and Redo are off as well
    for (int i : {int(kExportIndex), int(kCloseIndex), int(kRevertIndex), int(kUndoIndex), int(kRedoIndex),
                  int(kAutoRemoveIndex)}) {
        const PixelRect& r = panel.buttons[i].rect;
        EXPECT_FALSE(panel.PanelMouseDown(MidX(r), MidY(r))) << i;
        // With pressedId still 0 the release has nothing to finish, which is why it returns false.
        EXPECT_EQ(panel.pressedId, 0);
        EXPECT_FALSE(panel.PanelMouseUp(MidX(r), MidY(r)));
        panel.PanelMouseMove(MidX(r), MidY(r));
        EXPECT_EQ(panel.hoverId, 0) << i;
    }
    EXPECT_TRUE(actions.empty());
    // Always-live buttons keep working without a document.
    Click(panel.buttons[kThemeIndex].rect, panel.buttons[kThemeIndex].rect);
    EXPECT_EQ(actions, (std::vector<Action>{{6, 0}}));
}

TEST_F(PanelInput, HitTestingFollowsTheStateAsItIsWithoutAPaint) {
    panel.hasImage = false;  // never painted: Export is off at once
    Click(panel.buttons[kExportIndex].rect, panel.buttons[kExportIndex].rect);
    EXPECT_TRUE(actions.empty());
    // Undo depends on this flag alone: it works here while hasImage is still false.
    panel.canUndo = true;
    Click(panel.buttons[kUndoIndex].rect, panel.buttons[kUndoIndex].rect);
    EXPECT_EQ(actions, (std::vector<Action>{{4, 0}}));
}

TEST_F(PanelInput, ButtonsToolsAndTheZoomLinkCarryTheirCommands) {
    struct {
        PanelItemId id;
        int command;
    } cases[] = {
        {PanelItemId::OpenButton, CmdOpen},          {PanelItemId::ExportButton, CmdExport},
        {PanelItemId::CloseButton, CmdClose},        {PanelItemId::RevertButton, CmdRevert},
        {PanelItemId::UndoButton, CmdUndo},          {PanelItemId::RedoButton, CmdRedo},
        {PanelItemId::ThemeButton, CmdToggleTheme},  {PanelItemId::MenuButton, CmdAppMenu},
        {PanelItemId::EraseTool, CmdToolErase},      {PanelItemId::RestoreTool, CmdToolRestore},
        {PanelItemId::WandTool, CmdToolWand},        {PanelItemId::HandTool, CmdToolHand},
        {PanelItemId::AutoRemoveButton, CmdAutoRemove}, {PanelItemId::RestoreDefaultsButton, CmdRestoreDefaults},
        {PanelItemId::ZoomLink, CmdZoomMenu},
    };
    for (const auto& c : cases) EXPECT_EQ(panel.CommandFor(ToInt(c.id)), c.command) << ToInt(c.id);
    // Sliders and toggles are settings, not commands.
    for (PanelItemId id : {PanelItemId::SizeSlider, PanelItemId::FeatherSlider, PanelItemId::GradientToggle,
                           PanelItemId::CleanFringeToggle, PanelItemId::None})
        EXPECT_EQ(panel.CommandFor(ToInt(id)), 0) << ToInt(id);
}

TEST_F(PanelInput, SliderValuesAreWholeAndClamped) {
    PanelSlider& size = panel.sliders[kSizeIndex];  // (768, 80, 988, 126): track 770 to 986
    const int y = MidY(size.rect);
    // The value is 1 + (800 - 770) * 199 / 216 = 28.64, with 199 the span from 1 to 200 and 216
    // the length of the track.
    ASSERT_TRUE(panel.PanelMouseDown(800, y));
    EXPECT_EQ(panel.dragSliderId, 12);
    EXPECT_EQ(panel.sizeValue, 29.0f);  // 28.64: the nearest whole pixel

    // By the same sum 771 gives 1.92 and so 2, and 832 gives 58.12 and so 58. The middle, 878,
    // gives exactly 100.5 and rounds up to 101. Positions beyond the track are held at its ends.
    struct { int x; float expected; } moves[] = {
        {-5000, 1}, {770, 1}, {771, 2}, {832, 58}, {986, 200}, {5000, 200}, {878, 101}};
    for (auto& m : moves) {
        actions.clear();
        EXPECT_TRUE(panel.PanelMouseMove(m.x, 9999));  // y does not matter while dragging
        EXPECT_EQ(panel.sizeValue, m.expected) << m.x;
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].id, 12);
        EXPECT_EQ(actions[0].value, panel.sizeValue);
    }
    // The ends are exact.
    panel.PanelMouseMove(-1, 0);
    EXPECT_EQ(panel.sizeValue, 1.0f);
    panel.PanelMouseMove(2000, 0);
    EXPECT_EQ(panel.sizeValue, 200.0f);

    // A move that lands on the same value still reports.
    actions.clear();
    panel.PanelMouseMove(2001, 0);
    EXPECT_EQ(actions, (std::vector<Action>{{12, 200}}));

    // Release ends the drag and sends nothing more.
    actions.clear();
    EXPECT_TRUE(panel.PanelMouseUp(900, y));
    EXPECT_EQ(panel.dragSliderId, 0);
    EXPECT_TRUE(actions.empty());
}

TEST_F(PanelInput, DragsSnapToTheNearestWholeStep) {
    struct Case {
        int index;
        int trackPixels;  // x1 - x0
        int offset;       // from x0
        float expected;
    };
    const Case cases[] = {
        {kSizeIndex, 199, 56, 57},            // one step per pixel
        {kFeatherIndex, 1000, 573, 3},        // 2.865
        {kFeatherIndex, 1000, 102, 1},        // 0.51: was shown as 1 and run as radius 0
        {kFeatherIndex, 1000, 498, 2},        // 2.49
        {kFeatherIndex, 1000, 300, 2},        // 1.5 rounds away from zero
        {kToleranceIndex, 2550, 573, 57},     // 57.3
        {kToleranceIndex, 2550, 576, 58},     // 57.6
        {kToleranceIndex, 2550, 2549, 255},   // 254.9 was sent as 254
        {kHardnessIndex, 1000, 456, 46},      // 45.6 percent
    };
    for (const Case& c : cases) {
        PanelSlider& s = panel.sliders[c.index];
        // The track starts 2 pixels inside the rectangle and ends 2 pixels before its right edge,
        // hence the extra 4. The rectangle is written directly, so a LayoutPanel call after this
        // would replace it.
        s.rect = {10, 0, 10 + c.trackPixels + 4, 46};  // x0 = 12
        panel.SliderValueFromX(s, 12 + c.offset);
        EXPECT_EQ(panel.ValueOf(s), c.expected) << c.index << " at " << c.offset;
    }
}

TEST_F(PanelInput, KeyStepsMoveByWholeValuesWithinTheRange) {
    PanelSlider& feather = panel.sliders[kFeatherIndex];
    panel.featherValue = 1;
    panel.StepSlider(feather, 1);
    EXPECT_EQ(panel.featherValue, 2.0f);
    // 2 + 10 = 12 is held at the upper limit of 5.
    panel.StepSlider(feather, 10);
    EXPECT_EQ(panel.featherValue, 5.0f);
    panel.StepSlider(feather, -1);
    EXPECT_EQ(panel.featherValue, 4.0f);
    PanelSlider& size = panel.sliders[kSizeIndex];
    panel.sizeValue = 38.4f;  // from an older step: put on a whole pixel first
    // 38.4 becomes 38 before the step, giving 28; subtracting first would leave 28.4.
    panel.StepSlider(size, -10);
    EXPECT_EQ(panel.sizeValue, 28.0f);
    panel.sizeValue = 5;
    panel.StepSlider(size, -10);
    EXPECT_EQ(panel.sizeValue, 1.0f);
}

TEST_F(PanelInput, ClickAnywhereInASliderJumpsTheValueIncludingItsLabel) {
    const PixelRect& r = panel.sliders[kToleranceIndex].rect;
    // The rectangle starts at 768, so this press is at 769, one pixel before the track. It is held
    // at the minimum and still reports.
    ASSERT_TRUE(panel.PanelMouseDown(r.x0 + 1, r.y0 + 2));  // over the label, left of the track
    EXPECT_EQ(panel.toleranceValue, 0.0f);
    EXPECT_EQ(actions, (std::vector<Action>{{14, 0.0f}}));
}

TEST_F(PanelInput, HiddenBrushSlidersAreInert) {
    panel.tool = ToolKind::Hand;
    // Changing the tool is not enough: visible is set by LayoutPanel, and hit testing goes by it.
    panel.LayoutPanel(1000, 700, 96);
    const PixelRect& r = panel.sliders[kSizeIndex].rect;
    EXPECT_EQ(panel.HitSlider(MidX(r), MidY(r)), 0);
    EXPECT_FALSE(panel.PanelMouseDown(MidX(r), MidY(r)));
    EXPECT_FALSE(panel.PanelMouseMove(MidX(r), MidY(r)));
    EXPECT_EQ(panel.sizeValue, 32.0f);
    EXPECT_TRUE(actions.empty());
    const PixelRect& t = panel.sliders[kToleranceIndex].rect;
    EXPECT_EQ(panel.HitSlider(MidX(t), MidY(t)), 14);
}

TEST_F(PanelInput, HoverTracksOneItemAndReportsOnlyChanges) {
    const PixelRect& wand = panel.toolButtons[2].rect;
    EXPECT_TRUE(panel.PanelMouseMove(MidX(wand), MidY(wand)));
    EXPECT_EQ(panel.hoverId, 10);
    // Still the same item, so there is nothing to redraw and the result is false.
    EXPECT_FALSE(panel.PanelMouseMove(MidX(wand) + 1, MidY(wand)));

    const PixelRect& toggle = panel.toggles[2].rect;
    EXPECT_TRUE(panel.PanelMouseMove(MidX(toggle), MidY(toggle)));
    // Hover is kept in two fields, an id for buttons and sliders and an index for toggles.
    // Entering one kind has to clear the other, or two items would look hovered.
    EXPECT_EQ(panel.hoverId, 0);
    EXPECT_EQ(panel.hoverToggle, 2);

    const PixelRect& slider = panel.sliders[kFeatherIndex].rect;
    EXPECT_TRUE(panel.PanelMouseMove(MidX(slider), MidY(slider)));
    EXPECT_EQ(panel.hoverId, 15);
    EXPECT_EQ(panel.hoverToggle, -1);

    EXPECT_TRUE(panel.PanelMouseMove(400, 400));  // the canvas area: nothing
    EXPECT_EQ(panel.hoverId, 0);
    // The move to the canvas already cleared the hover, so leaving changes nothing.
    EXPECT_FALSE(panel.PanelMouseLeave());

    panel.PanelMouseMove(MidX(wand), MidY(wand));
    EXPECT_TRUE(panel.PanelMouseLeave());
    EXPECT_EQ(panel.hoverId, 0);
    EXPECT_EQ(panel.hoverToggle, -1);
}

TEST_F(PanelInput, ZoomLinkReactsOnlyOnceItHasBeenPainted) {
    const int x = 100, y = 686;  // inside the status line
    // The link's rectangle is still empty, so no point can fall inside it.
    EXPECT_FALSE(panel.PanelMouseDown(x, y));
    panel.PanelMouseMove(x, y);
    EXPECT_FALSE(panel.WantsHandCursor());

    panel.zoomLinkRect = {90, 676, 150, 696};  // what painting found
    panel.PanelMouseMove(x, y);
    EXPECT_TRUE(panel.WantsHandCursor());
    EXPECT_TRUE(panel.PanelMouseDown(x, y));
    EXPECT_EQ(panel.pressedId, 28);
    EXPECT_TRUE(panel.PanelMouseUp(x, y));
    EXPECT_EQ(actions, (std::vector<Action>{{28, 0}}));

    actions.clear();
    panel.PanelMouseDown(x, y);
    // True although no action follows: the release still ends a press the panel had taken.
    EXPECT_TRUE(panel.PanelMouseUp(200, y));  // released off the link: nothing
    EXPECT_TRUE(actions.empty());
}

TEST_F(PanelInput, FirstMatchOrderOnPressLastMatchOnHover) {
    // Overlapping records, as a too-small window gives: Restore defaults over Auto Remove.
    panel.LayoutPanel(1000, 580, 96);
    const PixelRect& autoRemove = panel.buttons[kAutoRemoveIndex].rect;
    const PixelRect& restore = panel.buttons[kRestoreDefaultsIndex].rect;
    ASSERT_LT(restore.y0, autoRemove.y1);
    // At height 580 Restore defaults spans 514 to 544 and Auto Remove 528 to 568. Bottom edges are
    // excluded, so y = 543 is the lowest row inside both.
    const int x = MidX(autoRemove), y = restore.y1 - 1;
    panel.PanelMouseMove(x, y);
    EXPECT_EQ(panel.hoverId, 25);
    panel.PanelMouseDown(x, y);
    EXPECT_EQ(panel.pressedId, 17);

    // The zoom link comes before everything on a press, sliders before it on hover.
    panel.PanelMouseUp(x, y);
    const PixelRect& tol = panel.sliders[kToleranceIndex].rect;
    panel.zoomLinkRect = tol;
    panel.PanelMouseMove(MidX(tol), MidY(tol));
    EXPECT_EQ(panel.hoverId, 14);
    panel.PanelMouseDown(MidX(tol), MidY(tol));
    EXPECT_EQ(panel.pressedId, 28);
    EXPECT_EQ(panel.dragSliderId, 0);
}

TEST_F(PanelInput, CancelModeForgetsPressAndDrag) {
    const PixelRect& r = panel.sliders[kFeatherIndex].rect;
    panel.PanelMouseDown(MidX(r), MidY(r));
    // Read after the press because the press itself moves the slider: its middle is 2.5 of 5,
    // which rounds to 3.
    const float value = panel.featherValue;
    panel.PanelCancelMode();
    actions.clear();
    // The move may still return true for a changed hover, so what is ruled out is a true result
    // together with a running drag.
    EXPECT_FALSE(panel.PanelMouseMove(r.x1, MidY(r)) && panel.dragSliderId != 0);
    EXPECT_EQ(panel.featherValue, value);
    EXPECT_FALSE(panel.PanelMouseUp(r.x1, MidY(r)));
    EXPECT_TRUE(actions.empty());
}

TEST_F(PanelInput, ActionsBeforeTheShellIsBoundAreDropped) {
    panel.onAction = nullptr;
    Click(panel.buttons[kOpenIndex].rect, panel.buttons[kOpenIndex].rect);
    const PixelRect& r = panel.sliders[kHardnessIndex].rect;
    // One pixel inside the rectangle is 987, past the end of the track at 986, so the value is the
    // full 100.
    panel.PanelMouseDown(r.x1 - 1, MidY(r));
    EXPECT_EQ(panel.hardnessValue, 100.0f);  // the panel still owns the value
}

}  // namespace
