// Alpha planes for the history tests: noise that nothing compresses, and a
// photo-like cut-out (transparent background, an opaque subject with a wavy
// outline, holes and a feathered edge a few pixels wide).
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> NoisePlane(int32_t width, int32_t height, uint64_t seed);
std::vector<uint8_t> CutOutPlane(int32_t width, int32_t height, int variant);
