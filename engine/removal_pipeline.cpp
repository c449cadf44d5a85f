/*
 * Runs a removal as a chain in which each stage's mask feeds the next, reading the cancel flag
 * after each stage that ran. The work stays in local masks until the end, so an abandoned run
 * leaves the caller's mask untouched. A function set in RemovalStages takes the place of the real
 * kernel for that stage alone.
 */
#include "engine/removal_pipeline.h"

#include <utility>

#include "engine/feathering.h"
#include "engine/magic_wand.h"
#include "engine/mask_growth.h"

namespace {

// The guided filter's regularisation: small enough that real edges survive.
constexpr float kGuidedEpsilon = 0.001f;

// wandX and wandY are read only when wand is set.
HardMask HardMaskOf(const RgbaImage& image, const RemovalSettings& settings, const RemovalTarget& target) {
    return target.wand ? ComputeWandMask(image, target.wandX, target.wandY, settings.params)
                       : ComputeAutoMask(image, settings.params);
}

SoftMask SoftMaskOf(const RgbaImage& image, const RemovalSettings& settings, const HardMask& hard) {
    return settings.edgeAware ? GuidedRefine(hard, image, settings.featherRadius, kGuidedEpsilon)
                              : FeatherMask(hard, image.width, image.height, settings.featherRadius);
}

}  // namespace

RemovalSettings MakeRemovalSettings(const RemovalParams& params, int32_t featherRadius, bool edgeAware,
                                    int32_t grow) {
    RemovalSettings settings;
    settings.params = params;
    settings.featherRadius = featherRadius;
    settings.edgeAware = edgeAware;
    // Follows edgeAware because ComputeRemovalMask unmixes only when both flags are set.
    settings.colorRefine = edgeAware;
    settings.grow = grow;
    return settings;
}

bool ComputeRemovalMask(const RgbaImage& image, const RemovalSettings& settings, const RemovalTarget& target,
                        SoftMask& mask, const std::atomic<bool>* cancelled, const RemovalStages* stages) {
    // Without a flag to read, the removal cannot be cancelled and runs to its end.
    auto stop = [cancelled] { return cancelled && cancelled->load(); };
    HardMask hard = stages && stages->hardMask ? stages->hardMask(image, settings, target)
                                               : HardMaskOf(image, settings, target);
    if (stop()) return false;
    // The hard mask is final here (despeckled when asked), so the cleanup
    // cannot undo a grow or shrink; the unmixing below reads the grown mask.
    if (settings.grow != 0 && !hard.empty()) {
        if (stages && stages->growMask) {
            stages->growMask(hard, image.width, image.height, settings.grow);
        } else {
            GrowShrinkMask(hard, image.width, image.height, settings.grow);
        }
        // Checked inside the block, since a skipped stage adds no time after the previous check.
        if (stop()) return false;
    }
    SoftMask soft = stages && stages->softMask ? stages->softMask(image, settings, hard)
                                               : SoftMaskOf(image, settings, hard);
    if (stop()) return false;
    if (settings.edgeAware && settings.colorRefine) {
        if (stages && stages->unmixColors) {
            stages->unmixColors(image, hard, soft);
        } else {
            // Changes soft in place, so the soft mask must be complete before this stage starts.
            UnmixEdgeColors(image, hard, soft);
        }
        if (stop()) return false;
    }
    // Past the last check: a cancel arriving now has no effect and the finished mask is still
    // delivered. Moving it saves copying one float per pixel.
    mask = std::move(soft);
    return true;
}
