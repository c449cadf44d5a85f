// The pipeline's composition of the kernels, and where a cancellation stops it.
#include "engine/removal_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/feathering.h"
#include "engine/magic_wand.h"
#include "engine/mask_growth.h"
#include "engine/tests/fill_fixtures.h"

namespace {

// Blue with a red bar through the middle and a soft step inside the bar, 9 x 7.
RgbaImage BarOnBlue() {
    RgbaImage img = SolidImage(9, 7, {10, 20, 240, 255});
    FillRect(img, 2, 3, 7, 4, {230, 20, 15, 255});
    // This pixel is the midpoint of bar and background: red (230 + 10) / 2 = 120 and blue (15 +
    // 240) / 2 = 127.5, taken as 128, so it belongs fully to neither colour.
    SetPixel(img, 4, 3, {120, 20, 128, 255});
    return img;
}

// Runs the 12 combinations of three growths, two edge modes and two targets. Each expected mask is
// rebuilt from the kernels in pipeline order: select, grow or shrink, soften, then unmix when
// edge-aware.
TEST(RemovalPipeline, ComposesTheKernelsForEveryTargetAndEdge) {
    // Grow 0 must leave every result exactly as the kernels alone give it.
    const RgbaImage img = BarOnBlue();
    RemovalParams params;
    params.cleanup = false;
    for (int32_t grow : {0, 1, -1}) {
        for (bool edgeAware : {false, true}) {
            for (bool wand : {false, true}) {
                // The radius 2 must match the 2 passed to the kernels below, and the edge-aware
                // flag also switches colour unmixing on.
                const RemovalSettings settings = MakeRemovalSettings(params, 2, edgeAware, grow);
                RemovalTarget target;
                target.wand = wand;
                target.wandX = 0;
                target.wandY = 0;
                HardMask hard = wand ? ComputeWandMask(img, 0, 0, params) : ComputeAutoMask(img, params);
                GrowShrinkMask(hard, 9, 7, grow);
                // The masks are compared for exact float equality, so the radius and the 0.001
                // have to be the very values the pipeline uses; a close one could fail.
                SoftMask expected = edgeAware ? GuidedRefine(hard, img, 2, 0.001f) : FeatherMask(hard, 9, 7, 2);
                if (edgeAware) UnmixEdgeColors(img, hard, expected);
                SoftMask mask;
                ASSERT_TRUE(ComputeRemovalMask(img, settings, target, mask));
                EXPECT_EQ(mask, expected) << "grow " << grow << ", edge-aware " << edgeAware << ", wand " << wand;
            }
        }
    }
}

TEST(RemovalPipeline, GrowsTheDespeckledMaskBeforeFeathering) {
    // Against the kernels by hand on random scenes, despeckle on; growing
    // before the cleanup would give another mask on some of them.
    RemovalParams params;
    // Set once a scene gives a different mask under the other order. Without it, the equality
    // checks could pass on scenes where the order makes no difference.
    bool orderShows = false;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const RgbaImage img = RandomScene(23, 17, seed);
        for (int32_t grow : {-2, -1, 1, 2}) {
            HardMask expected = ComputeAutoMask(img, params);
            GrowShrinkMask(expected, 23, 17, grow);
            RemovalParams raw = params;
            // The counterexample takes the mask with cleanup off, grows it and despeckles last.
            raw.cleanup = false;
            HardMask before = ComputeAutoMask(img, raw);
            GrowShrinkMask(before, 23, 17, grow);
            DespeckleMask(before, 23, 17);
            orderShows = orderShows || before != expected;
            SoftMask mask;
            ASSERT_TRUE(ComputeRemovalMask(img, MakeRemovalSettings(params, 0, false, grow), RemovalTarget{}, mask));
            EXPECT_EQ(mask, FeatherMask(expected, 23, 17, 0)) << "seed " << seed << ", grow " << grow;
        }
    }
    EXPECT_TRUE(orderShows);
}

TEST(RemovalPipeline, OneSwitchTurnsOnGuidedFilterAndColourCorrection) {
    for (bool on : {false, true}) {
        const RemovalSettings s = MakeRemovalSettings(RemovalParams{}, 3, on);
        EXPECT_EQ(s.edgeAware, on);
        EXPECT_EQ(s.colorRefine, on);
        EXPECT_EQ(s.featherRadius, 3);
    }
    EXPECT_EQ(RemovalSettings{}.featherRadius, kFeatherRange.defaultValue);
    EXPECT_EQ(RemovalParams{}.tolerance, kToleranceRange.defaultValue);
}

TEST(RemovalPipeline, ACancellationEndsItAtTheNextStageBoundary) {
    const RgbaImage img = BarOnBlue();
    // Edge-aware brings in the unmixing stage and a growth of -2 the growing stage, so an
    // uncancelled run passes through all four.
    const RemovalSettings settings = MakeRemovalSettings(RemovalParams{}, 1, true, -2);
    struct Case {
        const char* cancelIn;
        std::vector<std::string> ran;
    };
    // The last two cases run the same stages and differ in the return value: cancelling in the
    // final stage still counts as cancelled.
    const Case cases[] = {
        {"hard", {"hard"}},
        {"grow", {"hard", "grow"}},
        {"soft", {"hard", "grow", "soft"}},
        {"unmix", {"hard", "grow", "soft", "unmix"}},
        {"", {"hard", "grow", "soft", "unmix"}},
    };
    for (const Case& c : cases) {
        std::atomic<bool> cancelled{false};
        std::vector<std::string> ran;
        auto note = [&](const char* stage) {
            ran.push_back(stage);
            // Converting to std::string compares the text rather than two pointers. The empty name
            // matches no stage, so that case never cancels.
            if (stage == std::string(c.cancelIn)) cancelled = true;
        };
        RemovalStages stages;
        stages.hardMask = [&](const RgbaImage& image, const RemovalSettings&, const RemovalTarget&) {
            note("hard");
            return HardMask(size_t(PixelCount(image)), 1);
        };
        stages.growMask = [&](HardMask&, int32_t, int32_t, int32_t grow) {
            EXPECT_EQ(grow, -2);
            note("grow");
        };
        stages.softMask = [&](const RgbaImage&, const RemovalSettings&, const HardMask& hard) {
            note("soft");
            return SoftMask(hard.size(), 1.0f);
        };
        stages.unmixColors = [&](const RgbaImage&, const HardMask&, SoftMask&) { note("unmix"); };
        // Two elements cannot be mistaken for a finished mask of 9 * 7 = 63, so the size tells
        // whether the output was written.
        SoftMask mask(2, 0.25f);
        const bool finished = ComputeRemovalMask(img, settings, RemovalTarget{}, mask, &cancelled, &stages);
        EXPECT_EQ(ran, c.ran) << "cancelled in " << c.cancelIn;
        EXPECT_EQ(finished, *c.cancelIn == '\0');
        EXPECT_EQ(mask.size(), finished ? size_t(PixelCount(img)) : 2u) << "a cancelled run leaves the mask alone";
    }
}

TEST(RemovalPipeline, AnInvalidImageGivesAnEmptyMask) {
    // The mask starts with old content to show that it gets cleared. The call returns true: an
    // invalid image counts as finished, not as cancelled.
    SoftMask mask(3, 1.0f);
    EXPECT_TRUE(ComputeRemovalMask(RgbaImage{}, RemovalSettings{}, RemovalTarget{}, mask));
    EXPECT_TRUE(mask.empty());
}

}  // namespace
