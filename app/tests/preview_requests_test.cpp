// Parameter changes, the preview timer and the generation rules, driven through
// the real main window's messages. The test delivers WM_TIMER itself instead
// of waiting for it.
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/preview_requests.h"
#include "app/tests/shell_fixture.h"
#include "app/shell_rules.h"
#include "engine/removal_pipeline.h"

namespace {

// Checks which user actions ask the worker for something, by comparing the document's generation
// counters before and after. A changed removal setting only arms a timer, and the preview request
// leaves when that timer fires; Auto Remove and wand clicks issue an apply at once. Most tests
// stop the worker first, so that no real result interferes, and hand in results with chosen
// generations. Two tests keep it running and pump until the apply shows up as an undo record.
class PreviewRequestsTest : public ShellTest {};

TEST_F(PreviewRequestsTest, ABurstOfSliderMovesGivesOneRequestWhenTheTimerFires) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    uint64_t before = app_->document.requestGeneration;
    // The drag raises the value in several moves, each of which changes a removal setting. They
    // must collapse into one armed timer and so one request.
    DragSlider(PanelItemId::ToleranceSlider, 12);
    EXPECT_GT(app_->panel.toleranceValue, 200.0f) << "the drag ended near the right end";
    EXPECT_EQ(app_->document.requestGeneration, before) << "nothing leaves before the timer";

    FireTimer();
    EXPECT_EQ(app_->document.requestGeneration, before + 1);
    EXPECT_EQ(app_->document.previewGeneration, before + 1);
    // Firing must not leave the timer armed, or the same preview would be requested again and
    // again.
    EXPECT_FALSE(TakeTimer()) << "the timer is one-shot";
}

TEST_F(PreviewRequestsTest, BrushSlidersStartNoPreviewAndKeepTheShownOne) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    ShowPreview(0.25f);
    // Brush settings affect only how the user paints, not the removal mask. The counter, the shown
    // mask and the status text must therefore all survive both drags.
    uint64_t generation = app_->document.requestGeneration;
    for (PanelItemId id : {PanelItemId::SizeSlider, PanelItemId::HardnessSlider}) {
        DragSlider(id, 3);
        EXPECT_FALSE(TakeTimer()) << ToInt(id);
    }
    EXPECT_GT(app_->panel.sizeValue, 150.0f);
    EXPECT_EQ(app_->canvas.Brush().radius, app_->panel.sizeValue);
    EXPECT_FLOAT_EQ(app_->canvas.Brush().hardness, app_->panel.hardnessValue / 100.0f);
    EXPECT_EQ(app_->document.requestGeneration, generation);
    EXPECT_FALSE(app_->document.previewMask.empty());
    EXPECT_EQ(app_->canvas.ShownMask(), &app_->document.previewMask);
    EXPECT_TRUE(StatusShowsPreview());
}

TEST_F(PreviewRequestsTest, RemovalTogglesFlipAndScheduleTheFringeToggleDoesNeither) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    struct Case {
        PanelItemId id;
        // A pointer to member lets one loop read and check a different panel flag for each row.
        bool SidePanel::*flag;
        bool schedules;
    };
    const Case cases[] = {
        {PanelItemId::GradientToggle, &SidePanel::gradientAdapt, true},
        {PanelItemId::PerceptualToggle, &SidePanel::perceptual, true},
        {PanelItemId::EdgeAwareToggle, &SidePanel::edgeAware, true},
        {PanelItemId::CleanupToggle, &SidePanel::cleanup, true},
        {PanelItemId::AutoToleranceToggle, &SidePanel::autoTolerance, true},
        {PanelItemId::MultiColorToggle, &SidePanel::multiColor, true},
        {PanelItemId::CleanFringeToggle, &SidePanel::cleanFringe, false},
    };
    ShowPreview(0.25f);
    uint64_t generation = app_->document.requestGeneration;
    for (const Case& c : cases) {
        bool was = app_->panel.*c.flag;
        Action(c.id);
        EXPECT_NE(app_->panel.*c.flag, was) << ToInt(c.id);
        // TakeTimer has to use up the armed timer as well as report it. Otherwise the fringe row,
        // which follows six scheduling rows, would still find one.
        EXPECT_EQ(TakeTimer(), c.schedules) << ToInt(c.id);
    }
    EXPECT_EQ(app_->document.requestGeneration, generation);
    EXPECT_FALSE(app_->document.previewMask.empty()) << "the fringe toggle left the preview alone";
}

TEST_F(PreviewRequestsTest, RequestImageIsACopyOfTheWorkingPixelsSharedUntilAnEdit) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    std::shared_ptr<const RgbaImage> first = BuildRequestImage(*app_);
    EXPECT_EQ(first->width, 7);
    EXPECT_EQ(first->height, 5);
    EXPECT_EQ(first->pixels, app_->document.image.pixels);
    // Equal content at another address: a worker reading the request is not disturbed when the
    // document's pixels are edited.
    EXPECT_NE(first->pixels.data(), app_->document.image.pixels.data());
    FireTimer();
    EXPECT_EQ(BuildRequestImage(*app_), first) << "no edit since: the same copy";

    // An edited alpha travels with the next request, in a copy of its own.
    CommitRemovalMask(*app_, SoftMask(35, 0.5f));
    std::shared_ptr<const RgbaImage> second = BuildRequestImage(*app_);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->pixels, app_->document.image.pixels);
    EXPECT_EQ(second->pixels[3], 128);
}

TEST_F(PreviewRequestsTest, AutoRemoveDropsThePreviewAtOnceAndItsResultIsOneUndoStep) {
    OpenImage(RedBlockOnBlue());
    ShowPreview(0.5f);
    std::vector<uint8_t> before = Alpha();
    Action(PanelItemId::AutoRemoveButton);
    EXPECT_TRUE(app_->document.previewMask.empty());
    // Zero means that no preview is wanted, so a preview still being computed cannot match when it
    // arrives.
    EXPECT_EQ(app_->document.previewGeneration, 0u);
    EXPECT_EQ(app_->canvas.ShownMask(), nullptr);
    EXPECT_FALSE(StatusShowsPreview());
    EXPECT_EQ(Alpha(), before) << "the image changes only when the result arrives";

    ASSERT_TRUE(PumpMessagesUntil([&] { return app_->document.history.CanUndo(); }));
    EXPECT_EQ(app_->document.history.RecordCount(), 1u);
    std::vector<uint8_t> alpha = Alpha();
    EXPECT_EQ(alpha[0], 0) << "border blue removed";
    // Index 17 is row 2, column 3 of the 7-wide image, inside the red block, while index 0 is a
    // corner of the blue border.
    EXPECT_EQ(alpha[size_t(2 * 7 + 3)], 255) << "red block kept";
    EXPECT_TRUE(app_->document.previewMask.empty()) << "the preview result in flight was discarded";
    Send(WM_COMMAND, 107);  // undo
    EXPECT_EQ(Alpha(), before);
}

TEST_F(PreviewRequestsTest, AParameterChangeWhileAnApplyComputesNeitherDropsItNorShowsAStalePreview) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    std::vector<uint8_t> before = Alpha();
    Action(PanelItemId::AutoRemoveButton);
    // The apply took this generation. The setting change and timer that follow must not raise it,
    // because the preview is held back until the apply has answered.
    uint64_t applyGeneration = app_->document.requestGeneration;
    Action(PanelItemId::FeatherSlider);
    FireTimer();
    EXPECT_EQ(app_->document.requestGeneration, applyGeneration) << "the preview waits for the apply";
    EXPECT_EQ(app_->document.previewGeneration, 0u);

    DeliverResult(applyGeneration, true, 1.0f);
    EXPECT_EQ(app_->document.history.RecordCount(), 1u) << "the apply landed";
    EXPECT_EQ(Alpha(), std::vector<uint8_t>(before.size(), 0));
    // Landing the apply releases the held preview: if the apply had generation 5, the preview goes
    // out as 6, and only a result numbered 6 is shown.
    EXPECT_EQ(app_->document.previewGeneration, applyGeneration + 1) << "then the preview of the new setting";
    DeliverResult(applyGeneration + 1, false, 0.75f);
    EXPECT_FALSE(app_->document.previewMask.empty());
}

TEST_F(PreviewRequestsTest, WandClicksAskForAnApplyAndNeedAnImage) {
    StopWorker();
    app_->canvas.onWandClick(3, 1);
    EXPECT_EQ(app_->document.requestGeneration, 0u) << "empty document";
    Action(PanelItemId::AutoRemoveButton);
    // Without an image neither the wand nor Auto Remove may use up a generation number.
    EXPECT_EQ(app_->document.requestGeneration, 0u);

    OpenImage(RedBlockOnBlue());
    ShowPreview(0.5f);
    uint64_t generation = app_->document.requestGeneration;
    app_->canvas.onWandClick(3, 1);
    // The counter rises within the click itself; no timer is fired here, unlike for a changed
    // setting.
    EXPECT_EQ(app_->document.requestGeneration, generation + 1);
    EXPECT_TRUE(app_->document.previewMask.empty());
    DeliverResult(generation + 1, true, 1.0f);
    EXPECT_EQ(app_->document.history.RecordCount(), 1u);
}

TEST_F(PreviewRequestsTest, RestoreDefaultsResetsValuesAndSchedulesAPreview) {
    StopWorker();
    SidePanel& panel = app_->panel;
    // Every value is moved off its default first, so each check below proves a real reset. The
    // tool is changed too, but it must keep its new value.
    panel.sizeValue = 120;
    panel.hardnessValue = 10;
    panel.toleranceValue = 99;
    panel.featherValue = 4;
    panel.growValue = -3;
    panel.cleanup = false;
    panel.multiColor = true;
    panel.cleanFringe = true;
    panel.tool = ToolKind::Wand;
    Action(PanelItemId::RestoreDefaultsButton);
    EXPECT_EQ(panel.sizeValue, 32.0f);
    EXPECT_EQ(panel.hardnessValue, 80.0f);
    EXPECT_EQ(panel.toleranceValue, 32.0f);
    EXPECT_EQ(panel.featherValue, 1.0f);
    EXPECT_EQ(panel.growValue, 0.0f);
    EXPECT_TRUE(panel.cleanup);
    EXPECT_FALSE(panel.multiColor || panel.cleanFringe);
    EXPECT_EQ(panel.tool, ToolKind::Wand) << "the tool stays";
    EXPECT_EQ(app_->canvas.Brush().radius, 32.0f);
    EXPECT_FLOAT_EQ(app_->canvas.Brush().hardness, 0.8f);
    FireTimer();
    EXPECT_EQ(app_->document.requestGeneration, 0u) << "without an image the timer fires into nothing";

    OpenImage(RedBlockOnBlue());
    uint64_t generation = app_->document.requestGeneration;
    Action(PanelItemId::RestoreDefaultsButton);
    // The timer sends a request only now that a document is open; the same two steps without one
    // left the counter at 0.
    FireTimer();
    EXPECT_EQ(app_->document.previewGeneration, generation + 1);
}

// Grow / shrink reaches the removal: Auto Remove with the slider at +1 takes
// the ring of the red block next to the border, and what lands is exactly the
// engine's mask for the same settings.
TEST_F(PreviewRequestsTest, GrowSliderValueReachesAutoRemove) {
    OpenImage(RedBlockOnBlue());
    SidePanel& panel = app_->panel;
    // No feathering, so edge pixels are either kept or removed outright and the corner can be
    // checked for exactly 0.
    panel.featherValue = 0;
    panel.growValue = 1;
    Action(PanelItemId::GrowSlider);
    EXPECT_TRUE(TakeTimer()) << "a removal setting schedules a preview";
    // A copy taken before the removal, because the expected result has to be computed from the
    // untouched pixels.
    const RgbaImage source = app_->document.image;
    Action(PanelItemId::AutoRemoveButton);
    ASSERT_TRUE(PumpMessagesUntil([&] { return app_->document.history.CanUndo(); }));

    const RemovalRequest request = RequestSettings(panel, 0, true, false, 0, 0);
    EXPECT_EQ(request.grow, 1);
    SoftMask expected;
    ASSERT_TRUE(ComputeRemovalMask(source, request, RemovalTarget{}, expected));
    RgbaImage removed = source;
    ApplyRemovalMask(removed, expected);
    EXPECT_EQ(app_->document.image.pixels, removed.pixels);
    // Index 9 is row 1, column 2. Growing the removed area by one pixel takes the outer ring of
    // the block, corner included.
    EXPECT_EQ(Alpha()[size_t(1 * 7 + 2)], 0) << "the red block's corner went with the border";
}

}  // namespace
