// The ranges and start-up defaults of the values the user sets: the removal's
// Tolerance, Feather and Grow / shrink, the export's trim padding, and the
// brush's Size and Hardness. The panel's sliders, Restore defaults, the
// removal requests and the command-line tool's options and help all take them
// from here.
#pragma once

#include <cstdint>

struct SettingRange {
    int32_t minValue;
    int32_t maxValue;
    int32_t defaultValue;
};

inline constexpr SettingRange kToleranceRange{0, 255, 32};
inline constexpr SettingRange kFeatherRange{0, 5, 1};         // radius in pixels
inline constexpr SettingRange kGrowRange{-5, 5, 0};           // pixels; > 0 removes more, < 0 less
inline constexpr SettingRange kTrimPaddingRange{0, 1000, 0};  // pixels on every side of a trim
inline constexpr SettingRange kBrushSizeRange{1, 200, 32};    // radius in image pixels
inline constexpr SettingRange kBrushHardnessRange{0, 100, 80};  // percent
