// The chrome's colour roles in a light and a dark variant, the 96-dpi scaling
// rule, and the fonts the panel, menus and About window create.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

// 0x00BBGGRR, the layout of a Win32 COLORREF, so GDI takes the values as they are.
using ColorRef = uint32_t;
constexpr ColorRef Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return ColorRef(r) | (ColorRef(g) << 8) | (ColorRef(b) << 16);
}
constexpr ColorRef HexColor(uint32_t rrggbb) {
    return Rgb(uint8_t(rrggbb >> 16), uint8_t(rrggbb >> 8), uint8_t(rrggbb));
}

struct ThemePalette {
    bool dark = false;
    ColorRef windowBackground;
    ColorRef surface;
    ColorRef border;
    ColorRef textPrimary;
    ColorRef textSecondary;
    ColorRef accent;
    ColorRef onAccent;
    ColorRef buttonFill;
    ColorRef buttonHover;
    ColorRef buttonPressed;
    ColorRef buttonText;
    ColorRef sliderTrack;
    ColorRef sliderKnob;
    ColorRef toolSelected;
    ColorRef canvasBackground;
    ColorRef checkerLight;
    ColorRef checkerDark;
};

const ThemePalette& LightPalette();
const ThemePalette& DarkPalette();

// floor(dpi * n / 96) for a design length n >= 0, formed exactly in integers.
constexpr int ScaleByDpi(unsigned dpi, int n) { return int((int64_t(dpi) * n) / 96); }

// Colours that do not follow the theme.
constexpr ColorRef kIconInkLight = HexColor(0x0D4A80);
constexpr ColorRef kIconInkDark = HexColor(0x6FB1E8);
constexpr ColorRef kIconAmber = HexColor(0xFDB528);
constexpr ColorRef kWandStarOutline = HexColor(0xE8820C);
constexpr ColorRef kBrushTipOutline = HexColor(0xACAEAE);
constexpr ColorRef kIconWhite = HexColor(0xFFFFFF);
constexpr ColorRef kTooltipFill = HexColor(0xFFFFE1);
constexpr ColorRef kTooltipOutline = HexColor(0xB4B48C);
constexpr ColorRef kTooltipText = HexColor(0x000000);
constexpr ColorRef kAboutLinkText = HexColor(0x0066CC);
constexpr ColorRef kAboutText = HexColor(0x202020);
constexpr ColorRef kAboutTitleText = HexColor(0x0D4A80);

#ifdef _WIN32
// The chrome's fonts, all "Segoe UI" with ClearType; heights in 96-dpi units.
enum class UiFont {
    Label,       // -13: button labels, headings, tooltip
    Small,       // -11: tool, slider and toggle labels, status line
    Menu,        // -13: owner-drawn menu items
    AboutText,   // -13
    AboutLink,   // -13, underlined
    AboutTitle,  // -44, bold
};
// A new font the caller owns (wrap it in a ScopedFont), or null.
HFONT CreateUiFont(UiFont which, unsigned dpi);
// The chrome's face at normal weight, designHeight in 96-dpi units: the steps
// below the small font that long translations fall back to.
HFONT CreateUiFontOfHeight(int designHeight, unsigned dpi);
#endif
