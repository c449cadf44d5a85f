/*
 * Holds the two colour sets, each built on the first call and shared by reference for the rest of
 * the process. Values are written as RRGGBB and HexColor swaps them into COLORREF order, so
 * 0x0067C0 is stored as 0x00C06700.
 */
#include "chrome/theme.h"

const ThemePalette& LightPalette() {
    // Initialisers match the ThemePalette fields by position, so reordering fields there silently
    // reassigns colours here.
    static const ThemePalette p{
        false,
        HexColor(0xF3F3F3), HexColor(0xFFFFFF), HexColor(0xD6D6D6), HexColor(0x202020),
        HexColor(0x6E6E6E), HexColor(0x0067C0), HexColor(0xFFFFFF), HexColor(0xFFFFFF),
        HexColor(0xE9E9E9), HexColor(0xDDDDDD), HexColor(0x202020), HexColor(0xC8C8C8),
        HexColor(0x0067C0), HexColor(0xE5F1FB), HexColor(0xE8E8E8), HexColor(0xFFFFFF),
        HexColor(0xD9D9D9),
    };
    return p;
}

const ThemePalette& DarkPalette() {
    static const ThemePalette p{
        true,
        HexColor(0x202020), HexColor(0x2B2B2B), HexColor(0x3C3C3C), HexColor(0xF0F0F0),
        HexColor(0xA0A0A0), HexColor(0x4CC2FF), HexColor(0x000000), HexColor(0x333333),
        HexColor(0x3D3D3D), HexColor(0x454545), HexColor(0xF0F0F0), HexColor(0x555555),
        HexColor(0x4CC2FF), HexColor(0x3A3A3A), HexColor(0x1E1E1E), HexColor(0x3A3A3A),
        HexColor(0x2E2E2E),
    };
    return p;
}
