/*
 * Converts mask rows between one byte per pixel and one bit per pixel: whole 64-pixel words go
 * eight pixels at a time through multiplications, and the remaining width % 64 pixels go singly.
 */
#include "engine/bit_rows.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the bit packing below assumes little-endian words");

namespace {

uint64_t PackEightBytes(const uint8_t* p) {
    uint64_t t;
    std::memcpy(&t, p, 8);
    // High bit of each byte that is non-zero, then the eight high bits gathered into one byte.
    uint64_t high = (((t & 0x7f7f7f7f7f7f7f7full) + 0x7f7f7f7f7f7f7f7full) | t) & 0x8080808080808080ull;
    // The multiplication moves the flag of byte i from bit 8i to bit 56 + i, so bytes
    // 1,0,5,0,0,0,0,0 give 0x05.
    return ((high >> 7) * 0x0102040810204080ull) >> 56;
}

void UnpackEightBits(uint64_t bits, uint8_t* p) {
    // Copies the byte into eight lanes and keeps bit i in lane i; adding 0x7f then raises bit 7 of
    // each non-zero lane without a carry.
    uint64_t x = (bits * 0x0101010101010101ull) & 0x8040201008040201ull;
    uint64_t bytes = ((x + 0x7f7f7f7f7f7f7f7full) & 0x8080808080808080ull) >> 7;
    std::memcpy(p, &bytes, 8);
}

}  // namespace

void PackRow(const uint8_t* row, int32_t width, uint64_t* words) {
    const int32_t full = width / 64;
    for (int32_t k = 0; k < full; ++k) {
        uint64_t w = 0;
        for (int g = 0; g < 8; ++g) w |= PackEightBytes(row + k * 64 + g * 8) << (8 * g);
        words[k] = w;
    }
    // A width divisible by 64 must not touch words[full], which lies past the row's last word.
    if (width % 64) {
        uint64_t w = 0;
        for (int32_t x = full * 64; x < width; ++x)
            if (row[x]) w |= uint64_t(1) << (x % 64);
        words[full] = w;
    }
}

void UnpackRow(const uint64_t* words, int32_t width, uint8_t* row) {
    const int32_t full = width / 64;
    for (int32_t k = 0; k < full; ++k)
        for (int g = 0; g < 8; ++g) UnpackEightBits((words[k] >> (8 * g)) & 0xff, row + k * 64 + g * 8);
    for (int32_t x = full * 64; x < width; ++x) row[x] = uint8_t((words[full] >> (x % 64)) & 1);
}
