// How an image's colour values are meant to be read: an embedded ICC profile
// or the PNG colour chunks. Read from the input file and written unchanged
// into the exported PNG, so colour-managed viewers show the same colours;
// pixels are never converted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ColourDescription {
    // The ICC profile bytes, uncompressed (JPEG APP2 segments joined in order,
    // or a PNG iCCP chunk inflated); empty when the file carries none.
    std::vector<uint8_t> iccProfile;
    // The iCCP profile name (Latin-1, 1 to 79 bytes); a JPEG profile has none
    // of its own, and the writer then uses "ICC profile".
    std::string iccName;
    // The sRGB chunk's rendering intent 0..3, or -1 for none.
    int srgbIntent = -1;
    // The gAMA chunk's value (gamma x 100000), or 0 for none.
    uint32_t gamma = 0;
    // The cHRM chunk: white x, y, red x, y, green x, y, blue x, y, each x 100000.
    bool hasChromaticities = false;
    std::array<uint32_t, 8> chromaticities{};

    bool Empty() const { return iccProfile.empty() && srgbIntent < 0 && gamma == 0 && !hasChromaticities; }
};
