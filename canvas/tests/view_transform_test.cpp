/*
 * Checks the view arithmetic against numbers worked out by hand, with no window involved. Each
 * test gets a starting view from FitView, from defaults or from literal values, changes it with
 * one of the view functions, and then looks at zoom and offsets or converts points with
 * ClientToImage and ImageToClient. Results that floats hold exactly are compared exactly, the rest
 * with a tolerance.
 */
#include "canvas/view_transform.h"

#include <gtest/gtest.h>

namespace {

// One FitView call and the view expected after it, or after the wheel step that follows it.
struct ViewCase {
    const char* name;
    int32_t cw, ch, width, height;
    float wheelDelta;  // 0: fit only; >0 one step in, <0 one step out, about the client centre
    float zoom, offsetX, offsetY;
};

// The worked examples: fit, and a wheel step whose clamp binds.
TEST(ViewTransform, FitAndClampedWheelStep) {
    // The fit takes the smaller ratio: for 10 x 10 in 800 x 600 that is min(60, 80) = 60, leaving
    // (800 - 600) / 2 = 100 at each side. From there a step to 66 is cut to 32, with offsets 240
    // and 140. A step out from 0.04 ends at 0.05, so it enlarges the image.
    const ViewCase cases[] = {
        {"small image fits enlarged", 800, 600, 10, 10, 0, 60.0f, 100.0f, 0.0f},
        {"large image fits below the zoom floor", 800, 600, 20000, 10000, 0, 0.04f, 0.0f, 100.0f},
        {"odd sizes centre on half pixels", 801, 600, 3, 5, 0, 120.0f, 220.5f, 0.0f},
        {"wheel in from 60 clamps to 32", 800, 600, 10, 10, 120, 32.0f, 400.0f - 300.0f / 60.0f * 32.0f,
         300.0f - 300.0f / 60.0f * 32.0f},
        {"wheel out from 0.04 clamps up to 0.05", 800, 600, 20000, 10000, -120, 0.05f,
         400.0f - 400.0f / 0.04f * 0.05f, 300.0f - 200.0f / 0.04f * 0.05f},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTransform view;
        ASSERT_TRUE(FitView(view, c.cw, c.ch, c.width, c.height));
        // Zero has to be skipped here, because WheelZoomFactor(0) is a step out and not a factor
        // of 1.
        if (c.wheelDelta != 0) {
            ZoomViewAt(view, float(c.cw) * 0.5f, float(c.ch) * 0.5f, WheelZoomFactor(int32_t(c.wheelDelta)));
        }
        EXPECT_FLOAT_EQ(view.zoom, c.zoom);
        EXPECT_NEAR(view.offsetX, c.offsetX, 1e-3f);
        EXPECT_NEAR(view.offsetY, c.offsetY, 1e-3f);
    }
}

TEST(ViewTransform, FitIgnoresAnEmptyClientOrImage) {
    // Client width, client height, image width, image height; one of them is zero or negative in
    // each row.
    const int32_t sizes[][4] = {{0, 600, 10, 10}, {800, 0, 10, 10}, {-5, 600, 10, 10}, {800, 600, 0, 10}};
    for (const auto& s : sizes) {
        // Values unlike the defaults, so that a partial write or a reset before the refusal would
        // show.
        ViewTransform view{2.5f, 7.0f, -3.0f};
        EXPECT_FALSE(FitView(view, s[0], s[1], s[2], s[3]));
        EXPECT_EQ(view.zoom, 2.5f);
        EXPECT_EQ(view.offsetX, 7.0f);
        EXPECT_EQ(view.offsetY, -3.0f);
    }
}

TEST(ViewTransform, ZoomAtKeepsThePointUnderTheMouse) {
    ViewTransform view;  // zoom 1, offset (0, 0)
    ZoomViewAt(view, 200.0f, 150.0f, 1.1f);
    EXPECT_FLOAT_EQ(view.zoom, 1.1f);
    // 200 - 200 * 1.1 = -20, and likewise 150 - 165 = -15.
    EXPECT_NEAR(view.offsetX, -20.0f, 1e-4f);
    EXPECT_NEAR(view.offsetY, -15.0f, 1e-4f);
    const ViewPoint p = ClientToImage(view, 200.0f, 150.0f);
    EXPECT_NEAR(p.x, 200.0f, 1e-3f);
    EXPECT_NEAR(p.y, 150.0f, 1e-3f);

    ViewTransform skewed{3.0f, -41.0f, 17.5f};
    const ViewPoint before = ClientToImage(skewed, 123.0f, 77.0f);
    // 3 / 1.1 is about 2.73, well inside the zoom limits, so the clamp plays no part.
    ZoomViewAt(skewed, 123.0f, 77.0f, 1.0f / 1.1f);
    const ViewPoint after = ClientToImage(skewed, 123.0f, 77.0f);
    EXPECT_NEAR(after.x, before.x, 1e-3f);
    EXPECT_NEAR(after.y, before.y, 1e-3f);
}

TEST(ViewTransform, WheelFactorIsOneStepPerMessage) {
    EXPECT_FLOAT_EQ(WheelZoomFactor(120), 1.1f);
    // Only the sign counts: a delta of 1 and one of 960 zoom by the same step.
    EXPECT_FLOAT_EQ(WheelZoomFactor(1), 1.1f);
    EXPECT_FLOAT_EQ(WheelZoomFactor(960), 1.1f);
    EXPECT_FLOAT_EQ(WheelZoomFactor(0), 1.0f / 1.1f);
    EXPECT_FLOAT_EQ(WheelZoomFactor(-120), 1.0f / 1.1f);
}

TEST(ViewTransform, ZoomToReachesThePresetAboutTheCentre) {
    const float presets[] = {25, 50, 75, 100, 150, 200, 400, 800};
    for (float percent : presets) {
        SCOPED_TRACE(percent);
        ViewTransform view{0.37f, 12.0f, -80.0f};
        const ViewPoint centreBefore = ClientToImage(view, 400.0f, 300.0f);
        // For 100 percent the factor is 1 / 0.37, about 2.7. The presets end between 0.25 and 8,
        // so none is clamped.
        ZoomViewAt(view, 400.0f, 300.0f, ZoomToFactor(view, percent));
        EXPECT_NEAR(view.zoom, percent / 100.0f, 1e-5f);
        const ViewPoint centreAfter = ClientToImage(view, 400.0f, 300.0f);
        EXPECT_NEAR(centreAfter.x, centreBefore.x, 1e-2f);
        EXPECT_NEAR(centreAfter.y, centreBefore.y, 1e-2f);
    }
    ViewTransform view{1.0f, 0.0f, 0.0f};
    // 5000 percent asks for zoom 50, which stops at kMaxZoom.
    ZoomViewAt(view, 0.0f, 0.0f, ZoomToFactor(view, 5000.0f));
    EXPECT_FLOAT_EQ(view.zoom, kMaxZoom);
}

TEST(ViewTransform, ActualSizeCentresAtZoomOne) {
    ViewTransform view{5.0f, 1.0f, 1.0f};
    ActualSizeView(view, 800, 600, 1001, 200);
    EXPECT_EQ(view.zoom, 1.0f);
    // (800 - 1001) / 2: an image wider than the client gets a negative offset and overhangs
    // equally on both sides.
    EXPECT_EQ(view.offsetX, -100.5f);
    EXPECT_EQ(view.offsetY, 200.0f);
}

TEST(ViewTransform, PanMovesOffsetsByThePointerDelta) {
    ViewTransform view{2.0f, 10.0f, 20.0f};
    const ViewPoint start{300.0f, 200.0f};
    const ViewPoint startOffset{view.offsetX, view.offsetY};
    PanView(view, start, startOffset, {320.0f, 150.0f});
    PanView(view, start, startOffset, {350.0f, 180.0f});  // from the drag's start, not cumulative
    EXPECT_EQ(view.zoom, 2.0f);
    // 10 + (350 - 300) = 60, and 20 + (180 - 200) = 0 below; the first call leaves no trace.
    EXPECT_EQ(view.offsetX, 60.0f);
    EXPECT_EQ(view.offsetY, 0.0f);
    const ViewPoint back = ImageToClient(view, 5.0f, 5.0f);
    EXPECT_EQ(back.x, 70.0f);
    EXPECT_EQ(back.y, 10.0f);
}

}  // namespace
