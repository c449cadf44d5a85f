// One background removal from start to end: the hard mask (the border flood
// fill, or the magic wand from one pixel), grown or shrunk when asked, the
// soft mask (box feather, or the guided filter when edge-aware) and, when
// edge-aware, the unmixing of the partial values by colour. The preview worker runs it for every request and
// the command-line tool for every file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/auto_removal.h"
#include "engine/image.h"
#include "engine/setting_ranges.h"

// How to remove: the removal parameters and the edge treatment.
struct RemovalSettings {
    RemovalParams params;
    int32_t featherRadius = kFeatherRange.defaultValue;
    bool edgeAware = false;    // GuidedRefine instead of FeatherMask
    bool colorRefine = false;  // then UnmixEdgeColors; read only with edgeAware
    // GrowShrinkMask of the hard mask before feathering: > 0 removes that
    // many pixels more, < 0 keeps that many more; 0 leaves the mask alone.
    int32_t grow = kGrowRange.defaultValue;
};

// The one switch the user has: "Edge-aware feather" turns on both the guided
// filter and the colour correction that follows it.
RemovalSettings MakeRemovalSettings(const RemovalParams& params, int32_t featherRadius, bool edgeAware,
                                    int32_t grow = kGrowRange.defaultValue);

// What to remove: everything the border fill reaches, or the region connected
// to one clicked pixel.
struct RemovalTarget {
    bool wand = false;  // true: magic wand at (wandX, wandY)
    int32_t wandX = 0;
    int32_t wandY = 0;
};

// The stages, replaceable so tests can hold a removal inside one stage or
// make one fail. Unset members run the real kernels.
struct RemovalStages {
    std::function<HardMask(const RgbaImage&, const RemovalSettings&, const RemovalTarget&)> hardMask;
    // Runs only when settings.grow is not 0.
    std::function<void(HardMask&, int32_t width, int32_t height, int32_t grow)> growMask;
    std::function<SoftMask(const RgbaImage&, const RemovalSettings&, const HardMask&)> softMask;
    std::function<void(const RgbaImage&, const HardMask&, SoftMask&)> unmixColors;
};

// The soft mask for image (one float per pixel, the fraction of alpha to
// remove; empty for an invalid image). When cancelled is given it is read
// after each stage, and a stage that finds it set ends the removal: the result
// is false and mask is left alone. A stage is never interrupted in the middle.
bool ComputeRemovalMask(const RgbaImage& image, const RemovalSettings& settings, const RemovalTarget& target,
                        SoftMask& mask, const std::atomic<bool>* cancelled = nullptr,
                        const RemovalStages* stages = nullptr);
